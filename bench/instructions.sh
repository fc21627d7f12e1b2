#!/usr/bin/env bash
# Instructions per line and read and write calls of two kroma binaries, row by row, on the inputs
# the rounds of docs/performance.md measure: the 200,000-line report of bench/ (default runs, -q,
# --lf), an 8-field layout over the same report, 1,000 lines of 10 to 20 KiB that cross the block
# edges (colorize, and strip of their coloured form), 100,000 strip lines with a colour code every
# one to five bytes (-q, and the default run), and screen mode on an 80x25 pseudo-terminal
# (script). Instructions come from valgrind --tool=cachegrind --cache-sim=no, so they do not
# depend on the load of the machine; calls from strace -c (read and write of the whole run).
#
# Usage: bench/instructions.sh OLD NEW
# Data goes to $KROMA_BENCH_DIR/instructions, or ${TMPDIR:-/tmp}/kroma-bench/instructions; the
# report generator is built in build-bench (as bench/run.sh builds it). Prints a markdown table.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
(($# == 2)) || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
build="$repo/build-bench"
if [[ ! -x "$build/bench/kroma_report_generator" ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKROMA_BENCH=ON \
    -DKROMA_TESTS=OFF >/dev/null
  cmake --build "$build" --target kroma_report_generator >/dev/null
fi
work="${KROMA_BENCH_DIR:-${TMPDIR:-/tmp}/kroma-bench}/instructions"
mkdir -p "$work"
cd "$work"
exec </dev/null

lines=200000
layout=(1 11 1 15 10 16 27 14)
eight=(1 11 1 6 10 7 6 14 13 6 12 19 6 13 25 6 10 31 6 14 37 6 12 43 30 13)
[[ -s report.ans ]] || "$build/bench/kroma_report_generator" "$lines" report.txt report.ans
[[ -s report.lf.txt ]] || tr -d '\r' <report.txt >report.lf.txt
[[ -s report.lf.ans ]] || tr -d '\r' <report.ans >report.lf.ans
# 1,000 lines of 10 to 20 KiB, and the same with a colour code every 50 bytes.
[[ -s long.txt ]] || awk 'BEGIN {
    text = "the quick brown fox jumps over the lazy dog 0123456789 "
    while (length(text) < 21000) text = text text
    for (i = 0; i < 1000; i++) printf "%s\r\n", substr(text, 1 + i % 50, 10240 + (i * 7919) % 10240)
  }' >long.txt
[[ -s long.ans ]] || awk 'BEGIN { RS = "\r\n"; ORS = "\r\n"; code = "\033[1;32;40m" }
  { out = ""; for (i = 1; i <= length($0); i += 50) out = out code substr($0, i, 50); print out }' \
  long.txt >long.ans
# 100,000 lines of 40 bytes with a colour code after every one to five of them.
[[ -s dense.ans ]] || awk 'BEGIN {
    split("\033[0m \033[1;31;40m \033[32m \033[1;33;44m \033[40m", codes, " ")
    seed = 1
    for (i = 0; i < 100000; i++) {
      line = ""; n = 0
      while (n < 40) {
        seed = (seed * 1103515245 + 12345) % 2147483648
        step = 1 + int(seed / 65536) % 5
        line = line substr("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH", n + 1, step)
        line = line codes[1 + int(seed / 256) % 5]
        n += step
      }
      printf "%s\r\n", line
    }
  }' >dense.ans

# rows: NAME LINES ARGUMENTS... (the output named out.*)
rows=(
  "colorize|$lines|report.txt out.ans ${layout[*]}"
  "colorize -q|$lines|-q report.txt out.ans ${layout[*]}"
  "colorize --lf|$lines|--lf report.lf.txt out.ans ${layout[*]}"
  "strip|$lines|report.ans out.txt S"
  "strip -q|$lines|-q report.ans out.txt S"
  "strip --lf|$lines|--lf report.lf.ans out.txt S"
  "colorize 8 fields|$lines|report.txt out.ans ${eight[*]}"
  "colorize long lines|1000|long.txt out.ans ${layout[*]}"
  "strip long lines|1000|long.ans out.txt S"
  "strip dense|100000|-q dense.ans out.txt S"
  "strip dense default|100000|dense.ans out.txt S"
  "screen colorize|$lines|report.txt out.ans ${layout[*]}"
  "screen strip|$lines|report.ans out.txt S"
)

instructions() {  # instructions BINARY SCREEN ARGUMENTS...: instructions of the run
  local binary=$1 screen=$2
  shift 2
  rm -f out.* cg.log
  local command="valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null"
  command+=" --log-file=cg.log $binary $*"
  if ((screen)); then
    script -q -e -c "stty rows 25 cols 80; $command" /dev/null >/dev/null
  else
    $command >/dev/null
  fi
  awk '/I *refs:/ { gsub(/,/, "", $NF); print $NF }' cg.log
}
calls() {  # calls BINARY SCREEN ARGUMENTS...: read and write calls of the run
  local binary=$1 screen=$2
  shift 2
  rm -f out.* calls.log
  local command="strace -f -c -e trace=read,write -o calls.log $binary $*"
  if ((screen)); then
    script -q -e -c "stty rows 25 cols 80; $command" /dev/null >/dev/null
  else
    $command >/dev/null
  fi
  awk '$NF == "read" || $NF == "write" { n += $4 }
       END { print n + 0 }' calls.log
}

echo "| row | before | after | change | calls before | calls after |"
echo "|---|---|---|---|---|---|"
for row in "${rows[@]}"; do
  IFS='|' read -r name count arguments <<<"$row"
  screen=0
  [[ $name == screen* ]] && screen=1
  # shellcheck disable=SC2086
  before=$(instructions "$old" "$screen" $arguments)
  # shellcheck disable=SC2086
  after=$(instructions "$new" "$screen" $arguments)
  # shellcheck disable=SC2086
  calls_before=$(calls "$old" "$screen" $arguments)
  # shellcheck disable=SC2086
  calls_after=$(calls "$new" "$screen" $arguments)
  awk -v n="$name" -v c="$count" -v b="$before" -v a="$after" -v x="$calls_before" \
    -v y="$calls_after" 'BEGIN {
      printf "| %s | %.1f | %.1f | %+.2f%% | %d | %d |\n", n, b / c, a / c, (a - b) * 100 / b, x, y
    }'
done
rm -f out.* cg.log calls.log
