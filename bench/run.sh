#!/usr/bin/env bash
# Measures kroma against its peers on the same generated report and prints a table of median
# wall times and ratios (kroma / peer) with the target of each case:
#   colorize  vs  cat to a file (the copy limit) and an awk program writing the same bytes
#   strip     vs  cat, sed and ansi2txt
#   peak RSS  of both runs for a small (about 10 MB) and a large (about 1 GB) input
#   screen mode (an 80x25 tmux pane) vs the same run with standard output to a file
# Then the kernel benchmarks (kroma_kernels) run, unless --no-kernels is given.
#
# Usage: bench/run.sh [--lines N] [--small-lines N] [--big-lines N] [--runs N] [--no-kernels]
#   --lines N        lines of the timed report (default 2000000, about 100 MB)
#   --small-lines N  lines of the small peak-memory input (default lines / 10)
#   --big-lines N    lines of the large peak-memory input (default lines * 10)
#   --runs N         timed runs per command, after one warm-up run (default 10)
# Data goes to $KROMA_BENCH_DIR, or ${TMPDIR:-/tmp}/kroma-bench, and is kept there for later runs
# (about 3 GB with the defaults: remove the folder to free it); the build goes to build-bench.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
lines=2000000
small_lines=""
big_lines=""
runs=10
kernels=1
layout=(1 11 1 15 10 16 27 14)

usage() { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
while (($#)); do
  case "$1" in
    --lines) lines=$2; shift 2 ;;
    --small-lines) small_lines=$2; shift 2 ;;
    --big-lines) big_lines=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-kernels) kernels=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done
for n in "$lines" "${small_lines:-1}" "${big_lines:-1}" "$runs"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "not a positive number: $n" >&2; exit 2; }
done
small_lines=${small_lines:-$((lines / 10 > 0 ? lines / 10 : 1))}
big_lines=${big_lines:-$((lines * 10))}

note() { printf '== %s\n' "$*" >&2; }

# --- tools -------------------------------------------------------------------------------------
"$repo/tools/install_missing.sh" cmake ninja-build g++ libbenchmark-dev hyperfine colorized-logs tmux time

# --- build -------------------------------------------------------------------------------------
build="$repo/build-bench"
note "building kroma (Release) in $build"
mkdir -p "$build"
{
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKROMA_BENCH=ON \
    -DKROMA_TESTS=OFF && cmake --build "$build"
} >"$build/bench-build.log" 2>&1 || { cat "$build/bench-build.log" >&2; exit 1; }
kroma="$build/kroma"
generator="$build/bench/kroma_report_generator"

# --- data --------------------------------------------------------------------------------------
work="${KROMA_BENCH_DIR:-${TMPDIR:-/tmp}/kroma-bench}"
mkdir -p "$work"
cd "$work"
socket="kroma-bench-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -f "$work"/out.* "$work"/screen.* "$work"/mem.*
}
trap cleanup EXIT

# report-N.txt and its coloured form report-N.ans; kept between runs (the bytes depend only on N).
generate() {
  local n=$1
  if [[ ! -s report-$n.ans || "$generator" -nt report-$n.ans ]]; then
    note "generating $n lines"
    "$generator" "$n" "report-$n.txt.tmp" "report-$n.ans.tmp"
    mv "report-$n.txt.tmp" "report-$n.txt"
    mv "report-$n.ans.tmp" "report-$n.ans"
  fi
}
generate "$lines"
plain="$work/report-$lines.txt"
coloured="$work/report-$lines.ans"

awk_program="$work/colorize.awk"
cat >"$awk_program" <<'EOF'
# The colorizer's layout '1 11 1 15 10 16 27 14' for CR LF lines, byte for byte.
BEGIN {
  RS = "\r\n"; ORS = "\r\n"
  header = "\033[1;36;40m"; first = "\033[1;32;40m"; second = "\033[1;33;40m"; end = "\033[40m"
}
$0 == "" { print " "; next }
NR == 1 { print header $0; next }
{ print first substr($0, 1, 15) second substr($0, 16, 27) end }
END { print "\033[0m" }
EOF
awk_name=$(basename "$(readlink -f "$(command -v awk)")")

# --- output checks -----------------------------------------------------------------------------
mismatches=()
same_bytes() {  # same_bytes WHAT EXPECTED ACTUAL
  if ! cmp -s "$2" "$3"; then
    mismatches+=("$1")
    note "OUTPUT DIFFERS: $1 ($(cmp "$2" "$3" 2>&1 | head -1))"
  fi
}
run_kroma() {  # run_kroma ARGUMENTS...: stops the script with a message when kroma fails
  local status=0
  "$kroma" "$@" >/dev/null || status=$?
  ((status == 0)) || { echo "kroma $* failed with exit status $status" >&2; exit 1; }
}
note "checking that every peer writes the same bytes"
run_kroma "$plain" out.kroma.ans "${layout[@]}"
same_bytes "kroma colorize vs generated coloured form" "$coloured" out.kroma.ans
LC_ALL=C awk -f "$awk_program" "$plain" >out.awk.ans
same_bytes "$awk_name colorize vs generated coloured form" "$coloured" out.awk.ans
run_kroma "$coloured" out.kroma.txt S
sed -E 's/\x1b\[[0-9;]*m//g' "$coloured" >out.sed.txt
same_bytes "kroma strip vs sed" out.sed.txt out.kroma.txt
# ansi2txt also takes the CRs out (a CR returns to column 1); compare without them.
ansi2txt <"$coloured" >out.ansi2txt.txt
tr -d '\r' <out.kroma.txt >out.kroma-nocr.txt
same_bytes "kroma strip (CRs removed) vs ansi2txt" out.kroma-nocr.txt out.ansi2txt.txt
rm -f out.*

# --- timed runs --------------------------------------------------------------------------------
# time_group NAME (LABEL COMMAND)...: hyperfine medians, kept as median[NAME/LABEL].
declare -A median
time_group() {
  local group=$1 args=() csv="$work/out.$1.csv"
  shift
  while (($#)); do
    args+=(-n "$1" "$2")
    shift 2
  done
  note "timing $group ($runs runs each)"
  hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$csv" "${args[@]}" >&2
  read_medians "$group" "$csv"
}
read_medians() {
  local group=$1 name value
  while IFS=, read -r name value; do
    median[$group/$name]=$value
  done < <(awk -F, 'NR > 1 { print $1 "," $4 }' "$2")
}

q() { printf '%q' "$1"; }
time_group colorize \
  kroma "$(q "$kroma") $(q "$plain") out.kroma.ans ${layout[*]} >/dev/null" \
  cat "cat $(q "$plain") >out.cat.txt" \
  awk "LC_ALL=C awk -f $(q "$awk_program") $(q "$plain") >out.awk.ans"
time_group strip \
  kroma "$(q "$kroma") $(q "$coloured") out.kroma.txt S >/dev/null" \
  cat "cat $(q "$coloured") >out.cat.ans" \
  sed "sed -E 's/\\x1b\\[[0-9;]*m//g' $(q "$coloured") >out.sed.txt" \
  ansi2txt "ansi2txt <$(q "$coloured") >out.ansi2txt.txt"
rm -f out.*

# --- screen mode -------------------------------------------------------------------------------
# The same colorize run once with a terminal (an 80x25 tmux pane) and once with standard output
# to a file, both timed by one hyperfine inside the pane.
note "timing screen mode in an 80x25 tmux pane ($runs runs each)"
printf 'set -g status off\nset -g default-size 80x25\n' >screen.conf
cat >screen.sh <<EOF
cd $(q "$work")
hyperfine --style none --output inherit --warmup 1 --runs $runs --export-csv screen.csv \\
  -n screen "$(q "$kroma") $(q "$plain") screen.ans ${layout[*]}" \\
  -n stream "$(q "$kroma") $(q "$plain") screen.ans ${layout[*]} >screen.stdout" \\
  2>screen.err
echo \$? >screen.done
exec sleep 3600  # keeps the pane for capture-pane until the server is killed
EOF
tmux -L "$socket" -f screen.conf new-session -d -x 80 -y 25 "bash screen.sh"
screen_size=$(tmux -L "$socket" display-message -p '#{pane_width}x#{pane_height}')
limit=$((600 + runs * lines / 20000))
for ((waited = 0; waited < limit * 10; waited++)); do
  [[ -e screen.done ]] && break
  sleep 0.1
done
[[ -e screen.done ]] || { echo "screen mode run did not finish within ${limit}s" >&2; exit 1; }
if [[ "$(cat screen.done)" != 0 ]]; then
  echo "screen mode run failed:" >&2
  cat screen.err >&2
  exit 1
fi
tmux -L "$socket" capture-pane -p >screen.pane
grep -q "Done!" screen.pane || mismatches+=("screen mode pane does not show Done!")
tmux -L "$socket" kill-server 2>/dev/null || true
same_bytes "kroma colorize in screen mode vs generated coloured form" "$coloured" screen.ans
read_medians screen screen.csv

# --- peak memory -------------------------------------------------------------------------------
declare -A rss bytes
max_rss() {  # max_rss COMMAND...: the command's maximum resident set size in KiB
  /usr/bin/time -v -o mem.time "$@" >/dev/null || { echo "$* failed" >&2; exit 1; }
  awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' mem.time
}
for size in small big; do
  n=$small_lines
  [[ $size == big ]] && n=$big_lines
  generate "$n"
  note "peak memory, $n lines"
  rss[colorize-$size]=$(max_rss "$kroma" "report-$n.txt" mem.ans "${layout[@]}")
  same_bytes "kroma colorize of $n lines vs generated coloured form" "report-$n.ans" mem.ans
  rm -f mem.ans
  rss[strip-$size]=$(max_rss "$kroma" "report-$n.ans" mem.txt S)
  rm -f mem.txt
  bytes[$size]=$(stat -c %s "report-$n.txt")
done

# --- kernels -----------------------------------------------------------------------------------
if ((kernels)) && [[ -x "$build/bench/kroma_kernels" ]]; then
  note "kernel benchmarks"
  "$build/bench/kroma_kernels" --benchmark_min_time=0.2 >&2
fi

# --- table -------------------------------------------------------------------------------------
missed=0
row() {  # row CASE KROMA_KEY PEER_LABEL PEER_KEY LIMIT TARGET_TEXT
  local k=${median[$2]} p=${median[$4]} verdict
  verdict=$(awk -v k="$k" -v p="$p" -v l="$5" 'BEGIN { print (k / p <= l) ? "met" : "MISSED" }')
  [[ $verdict == met ]] || missed=$((missed + 1))
  awk -v c="$1" -v k="$k" -v pl="$3" -v p="$p" -v t="$6" -v v="$verdict" \
    'BEGIN { printf "| %-22s | %8.3f | %-16s | %8.3f | %6.2f | %-16s | %-6s |\n", c, k, pl, p, k / p, t, v }'
}
mib() { awk -v k="$1" 'BEGIN { printf "%.2f", k / 1024 }'; }
mem_row() {  # mem_row RUN
  local s=${rss[$1-small]} b=${rss[$1-big]} verdict=met
  awk -v s="$s" -v b="$b" 'BEGIN { exit !(s <= 4096 && b <= 4096 && b - s <= 1024 && s - b <= 1024) }' ||
    { verdict=MISSED; missed=$((missed + 1)); }
  printf '| %-8s | %10s | %10s | %-6s |\n' "$1" "$(mib "$s")" "$(mib "$b")" "$verdict"
}
megabytes() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }

echo
echo "kroma $(git -C "$repo" describe --always --dirty 2>/dev/null || echo '?'), $(nproc) cores;" \
  "$lines lines: plain $(megabytes "$(stat -c %s "$plain")"), coloured" \
  "$(megabytes "$(stat -c %s "$coloured")"); median wall time of $runs runs, in seconds"
echo
echo "| case                   |    kroma | peer             |     peer | ratio  | target           | result |"
echo "|------------------------|----------|------------------|----------|--------|------------------|--------|"
row "colorize vs copy" colorize/kroma "cat > file" colorize/cat 2.5 "<= 2.5"
row "colorize vs awk" colorize/kroma "$awk_name" colorize/awk 0.3333 "<= 0.33 (3x)"
row "strip vs copy" strip/kroma "cat > file" strip/cat 3.5 "<= 3.5"
row "strip vs ansi2txt" strip/kroma "ansi2txt" strip/ansi2txt 0.3333 "<= 0.33 (3x)"
row "strip vs sed" strip/kroma "sed -E" strip/sed 0.1 "<= 0.10 (10x)"
row "screen vs stream" screen/screen "stdout to file" screen/stream 1.2 "<= 1.2"
echo
echo "Peak resident set size in MiB (target: <= 4 MiB, small and large within 1 MiB);" \
  "small $(megabytes "${bytes[small]}"), large $(megabytes "${bytes[big]}") input; screen $screen_size"
echo
echo "| run      |      small |      large | result |"
echo "|----------|------------|------------|--------|"
mem_row colorize
mem_row strip
echo
if ((${#mismatches[@]})); then
  printf 'OUTPUT MISMATCH: %s\n' "${mismatches[@]}"
  exit 1
fi
echo "All outputs checked byte for byte; targets missed: $missed"
