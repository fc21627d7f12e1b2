#!/usr/bin/env bash
# Measures --html on the benchmark's generated report, beside the ANSI colorize run of the same
# words, and prints a markdown table:
#   --html            vs  the ANSI colorize run (target: at most 1.5 times its time)
#   --html            vs  the ANSI run piped into ansi2html (target: faster)
#   instructions per line of both runs (valgrind --tool=cachegrind --cache-sim=no, 200,000 lines)
#   peak RSS of --html on the timed report (target: at most 4 MiB)
# The runs are timed in turns by bench/interleave.sh; a ratio is the median of the per-round
# ratios. The page is first checked to end in its closing lines and to hold one line per input
# line.
#
# Usage: bench/html_page.sh [--lines N] [--runs N] [--kroma BINARY]
#   --lines N       lines of the timed report (default 2000000, about 100 MB)
#   --runs N        timed rounds, after one warm-up round (default 10)
#   --kroma BINARY  measure this binary instead of the one built from this tree
# Data goes to $KROMA_BENCH_DIR, or ${TMPDIR:-/tmp}/kroma-bench (shared with bench/run.sh).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
lines=2000000
runs=10
kroma=""
layout=(1 11 1 15 10 16 27 14)
small_lines=200000
while (($#)); do
  case "$1" in
    --lines) lines=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --kroma) kroma=$(realpath "$2"); shift 2 ;;
    *) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

"$repo/tools/install_missing.sh" cmake ninja-build g++ libbenchmark-dev colorized-logs time \
  valgrind
exec </dev/null
build="$repo/build-bench"
mkdir -p "$build"
{
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKROMA_BENCH=ON \
    -DKROMA_TESTS=OFF && cmake --build "$build"
} >"$build/html-build.log" 2>&1 || { cat "$build/html-build.log" >&2; exit 1; }
kroma=${kroma:-$build/kroma}
generator="$build/bench/kroma_report_generator"
work="${KROMA_BENCH_DIR:-${TMPDIR:-/tmp}/kroma-bench}"
mkdir -p "$work"
cd "$work"
trap 'rm -f "$work"/html.*' EXIT

generate() {  # generate N: report-N.txt (and its coloured form), kept between runs
  [[ -s report-$1.ans && ! "$generator" -nt report-$1.ans ]] && return 0
  "$generator" "$1" "report-$1.txt.tmp" "report-$1.ans.tmp"
  mv "report-$1.txt.tmp" "report-$1.txt"
  mv "report-$1.ans.tmp" "report-$1.ans"
}
generate "$lines"
generate "$small_lines"
plain="$work/report-$lines.txt"

# The page holds its head, one line per input line and its end.
"$kroma" --html "$plain" html.check "${layout[@]}" >/dev/null
tail -n 3 html.check | tr '\n' ' ' | grep -q '^</pre> </body> </html> $' ||
  { echo "the page does not end in its closing lines" >&2; exit 1; }
body=$(sed -n '/^<pre>$/,/^<\/pre>$/p' html.check | wc -l)
((body - 2 == lines)) || { echo "the page holds $((body - 2)) lines, not $lines" >&2; exit 1; }
rm -f html.check

q() { printf '%q' "$1"; }
words="${layout[*]}"
"$repo/bench/interleave.sh" --runs "$runs" --remove html.a --remove html.b "$work/html.times" \
  ansi "$(q "$kroma") $(q "$plain") html.a $words >/dev/null" \
  html "$(q "$kroma") --html $(q "$plain") html.b $words >/dev/null" \
  ansi2html "$(q "$kroma") -q $(q "$plain") - $words | ansi2html >html.b"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
median_time() { awk -v n="$1" '$2 == n { print $3 }' "$work/html.times" | median; }
paired_ratio() {
  awk -v a="$1" -v b="$2" '$2 == a { x[$1] = $3 } $2 == b { y[$1] = $3 }
    END { for (r in x) if (r in y) print x[r] / y[r] }' "$work/html.times" | median
}
verdict() { awk -v r="$1" -v l="$2" 'BEGIN { print (r <= l) ? "met" : "missed" }'; }

instructions() {  # instructions ARGUMENTS...: instructions per line on the small report
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$kroma" "$@" \
    >/dev/null 2>html.cachegrind
  awk -v n="$small_lines" '/I *refs:/ { gsub(/,/, "", $NF); printf "%.0f", $NF / n }' \
    html.cachegrind
}
ansi_instructions=$(instructions "report-$small_lines.txt" html.a "${layout[@]}")
html_instructions=$(instructions --html "report-$small_lines.txt" html.b "${layout[@]}")
/usr/bin/time -v -o html.time "$kroma" --html "$plain" html.b "${layout[@]}" >/dev/null
rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' html.time)

ansi=$(median_time ansi)
html=$(median_time html)
piped=$(median_time ansi2html)
to_ansi=$(paired_ratio html ansi)
to_piped=$(paired_ratio html ansi2html)
echo "--html on $lines lines of the generated report (words: $words), $runs rounds:"
echo
echo "| run | median time | ratio of --html to it | target | |"
echo "|---|---|---|---|---|"
printf '| kroma (ANSI) | %.3f s | %.2f | <= 1.5 | %s |\n' "$ansi" "$to_ansi" "$(verdict "$to_ansi" 1.5)"
printf '| kroma -q ... - \\| ansi2html | %.3f s | %.2f | < 1 | %s |\n' "$piped" "$to_piped" \
  "$(awk -v r="$to_piped" 'BEGIN { print (r < 1) ? "met" : "missed" }')"
printf '| kroma --html | %.3f s | | | |\n' "$html"
echo
echo "| run | instructions per line ($small_lines lines) |"
echo "|---|---|"
echo "| kroma (ANSI) | $ansi_instructions |"
echo "| kroma --html | $html_instructions |"
echo
awk -v k="$rss" -v n="$lines" 'BEGIN { printf "Peak RSS of --html on %d lines: %.2f MiB (target: at most 4 MiB: %s)\n", n, k / 1024, (k <= 4096) ? "met" : "missed" }'
