#!/usr/bin/env bash
# Measures kroma against its I/O floor and its peers on the same generated report, and prints
# markdown tables for the README: median wall times, ratios and targets, instructions per line,
# and peak memory.
#   colorize      vs  its floors, mawk writing the same bytes, cat to a file (for reference)
#   strip         vs  its floors, ansi2txt, LC_ALL=C sed -E, cat to a file (for reference)
#   the floors    vs  dd copying the input in the same blocks (each within 5%)
#   colorize -q   vs  its floors without standard output         } when `kroma --version`
#   --lf runs     vs  the default runs on the same lines with CR LF } exits 0 (else skipped)
#   --auto        vs  the same layout typed as words                 } when kroma has them
#   --all strip   vs  ansi2txt, LC_ALL=C sed -E removing every escape } (else skipped)
#   --all strip of `ls --color=always -l` output vs ansi2txt        }
#   screen mode (an 80x25 tmux pane) vs stream mode (standard output to /dev/null; to a file
#                 for reference)
#   instructions per line (valgrind --tool=cachegrind --cache-sim=no, 200,000 lines)
#   peak RSS of both runs for a 10 MB input, the timed input and, with --big, a 1 GB input
#   read and write calls of each run (from the traced run that takes the floor's byte counts)
# A floor (bench/floor.cpp) does the reads and writes of the same kroma run and nothing else, in
# blocks of 8 KiB and of 64 KiB (kroma's block size, seen in the traced run, is noted beside
# them); its byte counts come from a kroma run on the same input: the bytes of each output file,
# and for the strip run's temporary file every byte written to a file less the output's.
# Each group of commands is timed in turns by bench/interleave.sh (every round runs each command
# once, outputs removed before each run), so the load of a shared machine falls on both sides of
# a ratio alike; a ratio is the median of the per-round ratios. Every output is checked byte for
# byte first. Then the kernel benchmarks (kroma_kernels) run, unless --no-kernels is given.
#
# Usage: bench/run.sh [--lines N] [--runs N] [--big] [--kroma BINARY] [--no-kernels]
#   --lines N       lines of the timed report (default 2000000, about 100 MB)
#   --runs N        timed rounds per group, after one warm-up round (default 10)
#   --big           also measure peak memory on 20,000,000 lines (about 1 GB; also done when
#                   --lines is at least that)
#   --kroma BINARY  measure this binary instead of the one built from this tree
# Data goes to $KROMA_BENCH_DIR, or ${TMPDIR:-/tmp}/kroma-bench, and is kept there for later runs
# (about 260 MB with the defaults, 500 MB once kroma has --lf, 2.4 GB more with --big: remove
# the folder to free it); the build goes to build-bench. The tables go to standard output and to
# results.md in that folder, the times of every run to times.GROUP, and the instruction profiles
# to cachegrind.RUN.out (cg_annotate shows where the instructions go).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
lines=2000000
runs=10
big=0
kroma=""
kernels=1
layout=(1 11 1 15 10 16 27 14)
small_lines=200000      # about 10 MB: the peak-memory floor and the cachegrind input
big_lines=20000000      # about 1 GB

usage() { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
while (($#)); do
  case "$1" in
    --lines) lines=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --big) big=1; shift ;;
    --kroma) kroma=$(realpath "$2"); shift 2 ;;
    --no-kernels) kernels=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done
for n in "$lines" "$runs"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "not a positive number: $n" >&2; exit 2; }
done
((lines >= big_lines)) && big=0  # the timed report is the large input then

note() { printf '== %s\n' "$*" >&2; }
load() { cut -d' ' -f1 /proc/loadavg; }

# --- tools -------------------------------------------------------------------------------------
"$repo/tools/install_missing.sh" cmake ninja-build g++ libbenchmark-dev colorized-logs mawk \
  tmux time valgrind strace
exec </dev/null

# --- build -------------------------------------------------------------------------------------
build="$repo/build-bench"
note "building kroma and the benchmark programs (Release) in $build"
mkdir -p "$build"
{
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKROMA_BENCH=ON \
    -DKROMA_TESTS=OFF && cmake --build "$build"
} >"$build/bench-build.log" 2>&1 || { cat "$build/bench-build.log" >&2; exit 1; }
kroma=${kroma:-$build/kroma}
generator="$build/bench/kroma_report_generator"
floor="$build/bench/kroma_floor"
interleave="$repo/bench/interleave.sh"
if "$kroma" --version >/dev/null 2>&1; then options=1; else options=0; fi
if "$kroma" --help 2>/dev/null | grep -q -- --auto; then beyond=1; else beyond=0; fi

# --- data --------------------------------------------------------------------------------------
work="${KROMA_BENCH_DIR:-${TMPDIR:-/tmp}/kroma-bench}"
mkdir -p "$work"
work=$(cd "$work" && pwd -P)  # strace names files by their real path
cd "$work"
socket="kroma-bench-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"/out.* "$work"/screen.* "$work"/mem.* "$work"/cachegrind
}
trap cleanup EXIT
rm -f "$work"/out.* "$work"/times.*
load_at_start=$(load)

# Writes standard input to the file $1 in writes of 1 MiB. The page cache keeps a file in the
# pieces it was written in: a file written through a pipe, 4 KiB at a time, is read back at about
# twice the kernel's cost of one written in large blocks (dd bs=64k of the LF report took 0.014 s
# against 0.006 s for the CR LF one, which the generator writes in large blocks), so every input
# of the timed runs is written in large blocks, or the --lf rows would time the page cache.
write_in_blocks() { dd of="$1" bs=1M iflag=fullblock status=none; }

# report-N.txt and its coloured form report-N.ans (CR LF lines), and with lf the same files with
# LF lines, report-N.lf.txt and .lf.ans; kept between runs (the bytes depend only on N; made again
# when this script is newer, as for the way they are written).
generate() {  # generate N [lf]
  local n=$1
  if [[ ! -s report-$n.ans || "$generator" -nt report-$n.ans ]]; then
    note "generating $n lines"
    "$generator" "$n" "report-$n.txt.tmp" "report-$n.ans.tmp"
    mv "report-$n.txt.tmp" "report-$n.txt"
    mv "report-$n.ans.tmp" "report-$n.ans"
  fi
  [[ ${2:-} == lf ]] || return 0
  local form
  for form in txt ans; do
    if [[ ! -s report-$n.lf.$form || report-$n.$form -nt report-$n.lf.$form ||
      "$0" -nt report-$n.lf.$form ]]; then
      tr -d '\r' <"report-$n.$form" | write_in_blocks "report-$n.lf.$form.tmp"
      mv "report-$n.lf.$form.tmp" "report-$n.lf.$form"
    fi
  done
}
if ((options)); then generate "$lines" lf; else generate "$lines"; fi
plain="$work/report-$lines.txt"
coloured="$work/report-$lines.ans"
plain_lf="$work/report-$lines.lf.txt"
coloured_lf="$work/report-$lines.lf.ans"

# A listing of `ls --color=always -l`, repeated to N lines (LF lines): the escape sequences of
# another program for --all and ansi2txt. The tree, its dates, the time zone and LS_COLORS are
# fixed, so the bytes depend only on N and the ls of the machine.
listing() {  # listing N: prints the file's name
  local n=$1 file="ls-$1.ans"
  if [[ ! -s $file || "$0" -nt $file ]]; then
    rm -rf ls-tree
    mkdir -p ls-tree/{src,docs,bin,archive,media}
    local i
    for ((i = 0; i < 40; i++)); do
      touch "ls-tree/src/unit_$i.cpp" "ls-tree/src/unit_$i.h" "ls-tree/docs/page_$i.md" \
        "ls-tree/archive/set_$i.tar.gz" "ls-tree/media/shot_$i.png"
      : >"ls-tree/bin/tool_$i" && chmod 755 "ls-tree/bin/tool_$i"
      ln -s "../src/unit_$i.cpp" "ls-tree/docs/link_$i"
    done
    ln -s nowhere ls-tree/docs/dangling
    mkfifo ls-tree/pipe
    touch -h -d '2026-01-01 12:00' ls-tree ls-tree/* ls-tree/*/*
    TZ=UTC LC_ALL=C LS_COLORS='rs=0:di=01;34:ln=01;36:pi=40;33:ex=01;32:or=40;31;01:*.tar.gz=01;31:*.png=01;35' \
      ls --color=always -lR --time-style=+%F ls-tree |
      awk -v n="$n" '{ line[NR] = $0 } END { for (i = 0; i < n; i++) print line[i % NR + 1] }' \
        | write_in_blocks "$file.tmp"
    mv "$file.tmp" "$file"
    rm -rf ls-tree
  fi
  echo "$work/$file"
}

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

# --auto with these colours, and the words that type the layout it finds: the gutters of the
# first 200 body lines (awk's own reading of the rule), the last column to the end of the line.
auto_colours=(1 11 10 14)
auto_typed=$(LC_ALL=C awk -v colours="10 14" 'BEGIN { RS = "\r\n"; split(colours, c, " ") }
  NR == 1 { next }
  NR > 201 { exit }
  { for (i = 1; i <= length($0); i++) if (substr($0, i, 1) != " ") taken[i] = 1
    if (length($0) > n) n = length($0) }
  END {
    starts[k = 1] = 1
    for (i = 2; i <= n; i++) if (taken[i] && !taken[i - 1] && k < 8) starts[++k] = i
    printf "1 11"
    for (j = 1; j <= k; j++)
      printf " %d %d %s", starts[j], j < k ? starts[j + 1] - starts[j] : 32767, c[(j - 1) % 2 + 1]
  }' "$plain")
# Every escape sequence, as --all removes it: CSI; OSC and the other strings up to BEL or ESC \;
# the short escapes.
all_sed='s/\x1b\[[0-?]*[ -/]*[@-~]|\x1b[]PX^_][^\x07\x1b]*(\x07|\x1b\\)|\x1b([ -/]+[0-~]|[0-OQ-WYZ`-~]|\\)//g'

# --- output checks and the floor's byte counts -------------------------------------------------
mismatches=()
same_bytes() {  # same_bytes WHAT EXPECTED ACTUAL
  if ! cmp -s "$2" "$3"; then
    mismatches+=("$1")
    note "OUTPUT DIFFERS: $1 ($(cmp "$2" "$3" 2>&1 | head -1))"
  fi
}
size() { stat -c %s "$1"; }
# probe NAME ARGUMENTS...: one kroma run with standard output to out.NAME.stdout, every read
# and write traced; sets to_files to the bytes written to descriptors other than standard output
# and error (the output, under whatever name it is written before it takes its own, and the
# strip run's temporary file), calls[NAME] to its read and write calls and block to the largest
# read it asked for. Stops the script when kroma fails.
declare -A calls
to_files=0
block=0
probe() {
  local name=$1 status=0
  shift
  strace -f -qq -s 0 -y -e trace=read,write -e signal=none -o "out.$name.strace" \
    "$kroma" "$@" >"out.$name.stdout" 2>"out.$name.stderr" || status=$?
  ((status == 0)) || { echo "kroma $* failed with exit status $status" >&2; exit 1; }
  read -r to_files calls[$name] block < <(
    awk 'match($0, /(read|write)\([0-9]+</) {
           call = substr($0, RSTART, RLENGTH); fd = call; sub(/^[a-z]+\(/, "", fd); sub(/<$/, "", fd)
           calls++
           if (call ~ /^read/ && match($0, /, [0-9]+\) +=/)) {
             asked = substr($0, RSTART + 2) + 0
             if (asked > most) most = asked
           }
           if (call ~ /^write/ && fd + 0 > 2 && match($0, /= [0-9]+$/)) bytes += substr($0, RSTART + 2)
         }
         END { printf "%d %d %d\n", bytes, calls, most }' "out.$name.strace")
}

note "checking that every command writes the same bytes, and taking the floor's byte counts"
probe colorize "$plain" out.colorize.ans "${layout[@]}"
same_bytes "kroma colorize vs generated coloured form" "$coloured" out.colorize.ans
colorize_out=$(size out.colorize.ans)
colorize_stdout=$(size out.colorize.stdout)
((to_files == colorize_out)) || mismatches+=("colorize probe: $to_files bytes written to files")
kroma_block=$block

probe strip "$coloured" out.strip.txt S
strip_out=$(size out.strip.txt)
strip_temp=$((to_files - strip_out))
strip_stdout=$(size out.strip.stdout)
# The temporary file holds the output's bytes and one zero byte for each colour code taken out.
codes=$(grep -a -o $'\e\[[0-9;]*m' "$coloured" | wc -l)
((strip_temp == strip_out + codes)) ||
  mismatches+=("strip probe: temporary file of $strip_temp bytes, not $strip_out + $codes")

LC_ALL=C mawk -f "$awk_program" "$plain" >out.mawk.ans
same_bytes "mawk colorize vs generated coloured form" "$coloured" out.mawk.ans
LC_ALL=C sed -E 's/\x1b\[[0-9;]*m//g' "$coloured" >out.sed.txt
same_bytes "kroma strip vs sed" out.sed.txt out.strip.txt
# ansi2txt also takes the CRs out (a CR returns to column 1); compare without them.
ansi2txt <"$coloured" >out.ansi2txt.txt
tr -d '\r' <out.strip.txt >out.strip-nocr.txt
same_bytes "kroma strip (CRs removed) vs ansi2txt" out.strip-nocr.txt out.ansi2txt.txt

floor_counts() {  # floor_counts WHAT OUT STDOUT EXPECTED_OUT EXPECTED_STDOUT
  [[ $(size "$2") == "$4" && $(size "$3") == "$5" ]] || mismatches+=("$1 byte counts")
}
floor_blocks=(8192 65536)
for b in "${floor_blocks[@]}"; do
  rm -f out.floor.*
  "$floor" --block "$b" colorize "$plain" out.floor.ans "$colorize_out" "$colorize_stdout" \
    >out.floor.stdout
  floor_counts "colorize floor ($b)" out.floor.ans out.floor.stdout "$colorize_out" \
    "$colorize_stdout"
  "$floor" --block "$b" strip "$coloured" out.floor.txt "$strip_temp" "$strip_out" \
    "$strip_stdout" >out.floor.stdout
  floor_counts "strip floor ($b)" out.floor.txt out.floor.stdout "$strip_out" "$strip_stdout"
done

if ((options)); then
  probe quiet -q "$plain" out.quiet.ans "${layout[@]}"
  same_bytes "kroma -q colorize vs generated coloured form" "$coloured" out.quiet.ans
  quiet_out=$(size out.quiet.ans)
  quiet_stdout=$(size out.quiet.stdout)
  probe lfcolorize --lf "$plain_lf" out.lfcolorize.ans "${layout[@]}"
  same_bytes "kroma --lf colorize vs generated coloured form with LF" "$coloured_lf" \
    out.lfcolorize.ans
  probe lfstrip --lf "$coloured_lf" out.lfstrip.txt S
  same_bytes "kroma --lf strip vs strip with CRs removed" out.strip-nocr.txt out.lfstrip.txt
fi
if ((beyond)); then
  probe auto --auto "$plain" out.auto.ans "${auto_colours[@]}"
  probe typed "$plain" out.typed.ans $auto_typed
  same_bytes "kroma --auto vs the same layout typed ($auto_typed)" out.typed.ans out.auto.ans
  probe all --all "$coloured" out.all.txt S
  LC_ALL=C sed -E "$all_sed" "$coloured" >out.allsed.txt
  same_bytes "kroma --all strip vs sed removing every escape sequence" out.allsed.txt out.all.txt
  tr -d '\r' <out.all.txt >out.all-nocr.txt
  same_bytes "kroma --all strip (CRs removed) vs ansi2txt" out.all-nocr.txt out.ansi2txt.txt
  listed=$(listing "$lines")
  probe allls --lf --all "$listed" out.allls.txt S
  ansi2txt <"$listed" >out.ansi2txt-ls.txt
  same_bytes "kroma --lf --all strip of ls output vs ansi2txt" out.ansi2txt-ls.txt out.allls.txt
fi
rm -f out.*

# --- timed runs --------------------------------------------------------------------------------
q() { printf '%q' "$1"; }
kroma_q=$(q "$kroma")
floor_q=$(q "$floor")
colorize_words="${layout[*]}"
time_group() {  # time_group GROUP (NAME COMMAND)...
  local group=$1
  shift
  note "timing $group: $((($# / 2) * (runs + 1))) runs, in turns"
  "$interleave" --runs "$runs" --remove out.a --remove out.b "$work/times.$group" "$@"
}
floor_at() { echo "$floor_q --block $1"; }
# Each floor against dd copying the input in the same blocks: the floor is only as cheap as the
# kernel's work when the two agree.
plain_size=$(size "$plain")
time_group floors \
  floor-8k "$(floor_at 8192) colorize $(q "$plain") out.b $plain_size 0" \
  dd-8k "dd if=$(q "$plain") of=out.b bs=8192 status=none" \
  floor-64k "$(floor_at 65536) colorize $(q "$plain") out.b $plain_size 0" \
  dd-64k "dd if=$(q "$plain") of=out.b bs=65536 status=none"
time_group colorize \
  kroma "$kroma_q $(q "$plain") out.a $colorize_words >/dev/null" \
  floor-8k "$(floor_at 8192) colorize $(q "$plain") out.b $colorize_out $colorize_stdout >/dev/null" \
  floor-64k "$(floor_at 65536) colorize $(q "$plain") out.b $colorize_out $colorize_stdout \
    >/dev/null" \
  mawk "LC_ALL=C mawk -f $(q "$awk_program") $(q "$plain") >out.b" \
  cat "cat $(q "$plain") >out.b"
strip_counts="$strip_temp $strip_out $strip_stdout"
time_group strip \
  kroma "$kroma_q $(q "$coloured") out.a S >/dev/null" \
  floor-8k "$(floor_at 8192) strip $(q "$coloured") out.b $strip_counts >/dev/null" \
  floor-64k "$(floor_at 65536) strip $(q "$coloured") out.b $strip_counts >/dev/null" \
  ansi2txt "ansi2txt <$(q "$coloured") >out.b" \
  sed "LC_ALL=C sed -E 's/\\x1b\\[[0-9;]*m//g' $(q "$coloured") >out.b" \
  cat "cat $(q "$coloured") >out.b"
if ((options)); then
  time_group quiet \
    kroma "$kroma_q -q $(q "$plain") out.a $colorize_words >/dev/null" \
    floor-8k "$(floor_at 8192) colorize $(q "$plain") out.b $quiet_out $quiet_stdout >/dev/null" \
    floor-64k "$(floor_at 65536) colorize $(q "$plain") out.b $quiet_out $quiet_stdout \
      >/dev/null"
  time_group lf \
    colorize "$kroma_q $(q "$plain") out.a $colorize_words >/dev/null" \
    colorize-lf "$kroma_q --lf $(q "$plain_lf") out.b $colorize_words >/dev/null" \
    strip "$kroma_q $(q "$coloured") out.a S >/dev/null" \
    strip-lf "$kroma_q --lf $(q "$coloured_lf") out.b S >/dev/null"
fi
if ((beyond)); then
  time_group auto \
    auto "$kroma_q --auto $(q "$plain") out.a ${auto_colours[*]} >/dev/null" \
    typed "$kroma_q $(q "$plain") out.b $auto_typed >/dev/null"
  time_group all \
    all "$kroma_q --all $(q "$coloured") out.a S >/dev/null" \
    ansi2txt "ansi2txt <$(q "$coloured") >out.b" \
    sed "LC_ALL=C sed -E $(q "$all_sed") $(q "$coloured") >out.b"
  time_group allls \
    all "$kroma_q --lf --all $(q "$listed") out.a S >/dev/null" \
    ansi2txt "ansi2txt <$(q "$listed") >out.b"
fi

# --- screen mode -------------------------------------------------------------------------------
# One colorize run in an 80x25 tmux pane is checked, then the same run is timed in turns with
# standard output on the pane, on /dev/null and to a file, inside the pane.
note "timing screen mode in an 80x25 tmux pane: $((3 * (runs + 1))) runs, in turns"
printf 'set -g status off\nset -g default-size 80x25\n' >screen.conf
cat >screen.sh <<EOF
cd $(q "$work")
$kroma_q $(q "$plain") screen.ans $colorize_words || { echo \$? >screen.done; exit; }
$(q "$interleave") --runs $runs --remove out.a --remove out.b times.screen \\
  screen "$kroma_q $(q "$plain") out.a $colorize_words" \\
  stream "$kroma_q $(q "$plain") out.a $colorize_words >/dev/null" \\
  stream-file "$kroma_q $(q "$plain") out.a $colorize_words >out.b" 2>screen.err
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
  cat screen.err >&2 2>/dev/null || true
  exit 1
fi
tmux -L "$socket" capture-pane -p >screen.pane
grep -q "Done!" screen.pane || mismatches+=("screen mode pane does not show Done!")
tmux -L "$socket" kill-server 2>/dev/null || true
same_bytes "kroma colorize in screen mode vs generated coloured form" "$coloured" screen.ans

# --- instructions per line ---------------------------------------------------------------------
# valgrind counts instructions, so these figures do not depend on the load of the machine.
generate "$small_lines"
note "counting instructions (cachegrind, $small_lines lines)"
mkdir -p cachegrind
cp "report-$small_lines.txt" cachegrind/plain.txt
cp "report-$small_lines.ans" cachegrind/colored.ans
declare -A instructions
count_instructions() {  # count_instructions RUN ARGUMENTS...
  local run=$1
  shift
  (cd cachegrind && valgrind --tool=cachegrind --cache-sim=no \
    --cachegrind-out-file="$work/cachegrind.$run.out" "$kroma" "$@" >/dev/null 2>"$run.log") ||
    { cat "cachegrind/$run.log" >&2; exit 1; }
  instructions[$run]=$(awk '/I *refs:/ { gsub(/,/, "", $NF); print $NF }' "cachegrind/$run.log")
}
count_instructions colorize plain.txt out.ans "${layout[@]}"
count_instructions strip colored.ans out.txt S

# --- peak memory -------------------------------------------------------------------------------
declare -A rss
memory_sizes=("$small_lines" "$lines")
((big)) && memory_sizes+=("$big_lines")
mapfile -t memory_sizes < <(printf '%s\n' "${memory_sizes[@]}" | sort -n -u)
max_rss() {  # max_rss COMMAND...: the command's maximum resident set size in KiB
  /usr/bin/time -v -o mem.time "$@" >/dev/null || { echo "$* failed" >&2; exit 1; }
  awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' mem.time
}
for n in "${memory_sizes[@]}"; do
  generate "$n"
  note "peak memory, $n lines"
  rss[colorize-$n]=$(max_rss "$kroma" "report-$n.txt" mem.ans "${layout[@]}")
  same_bytes "kroma colorize of $n lines vs generated coloured form" "report-$n.ans" mem.ans
  rm -f mem.ans
  rss[strip-$n]=$(max_rss "$kroma" "report-$n.ans" mem.txt S)
  rm -f mem.txt
done

# --- kernels -----------------------------------------------------------------------------------
if ((kernels)) && [[ -x "$build/bench/kroma_kernels" ]]; then
  note "kernel benchmarks"
  "$build/bench/kroma_kernels" --benchmark_min_time=0.2 >&2
fi

# --- tables ------------------------------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() {  # column_of GROUP NAME FIELD: FIELD (3 wall, 4 user, 5 sys) of every run of NAME
  awk -v n="$2" -v f="$3" '$2 == n { print $f }' "$work/times.$1"
}
median_time() { column_of "$1" "$2" 3 | median; }
paired_ratio() {  # paired_ratio GROUP NAME OTHER: the median over rounds of NAME's wall / OTHER's
  awk -v a="$2" -v b="$3" '$2 == a { x[$1] = $3 } $2 == b { y[$1] = $3 }
    END { for (r in x) if (r in y) print x[r] / y[r] }' "$work/times.$1" | median
}
missed=0
row() {  # row CASE GROUP NAME AGAINST_TEXT OTHER LIMIT TARGET_TEXT (LIMIT - for a reference)
  local k p r verdict=-
  k=$(median_time "$2" "$3")
  p=$(median_time "$2" "$5")
  r=$(paired_ratio "$2" "$3" "$5")
  if [[ $6 != - ]]; then
    verdict=$(awk -v r="$r" -v l="$6" 'BEGIN { print (r <= l) ? "met" : "missed" }')
    [[ $verdict == met ]] || missed=$((missed + 1))
  fi
  awk -v c="$1" -v k="$k" -v a="$4" -v p="$p" -v r="$r" -v t="$7" -v v="$verdict" \
    'BEGIN { printf "| %s | %.3f s | %s | %.3f s | %.2f | %s | %s |\n", c, k, a, p, r, t, v }'
}
row_within() {  # row_within CASE GROUP NAME AGAINST_TEXT OTHER: a ratio within 5% of 1
  local k p r verdict
  k=$(median_time "$2" "$3")
  p=$(median_time "$2" "$5")
  r=$(paired_ratio "$2" "$3" "$5")
  verdict=$(awk -v r="$r" 'BEGIN { print (r >= 0.95 && r <= 1.05) ? "met" : "missed" }')
  [[ $verdict == met ]] || missed=$((missed + 1))
  awk -v c="$1" -v k="$k" -v a="$4" -v p="$p" -v r="$r" -v v="$verdict" \
    'BEGIN { printf "| %s | %.3f s | %s | %.3f s | %.2f | 0.95 to 1.05 | %s |\n", c, k, a, p, r, v }'
}
megabytes() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.2f MiB", k / 1024 }'; }
per_line() { awk -v i="$1" -v n="$small_lines" 'BEGIN { printf "%.0f", i / n }'; }
instruction_row() {  # instruction_row RUN LIMIT
  local i=${instructions[$1]} verdict=met
  (($(per_line "$i") <= $2)) || { verdict=missed; missed=$((missed + 1)); }
  awk -v r="$1" -v i="$i" -v p="$(per_line "$i")" -v l="$2" -v v="$verdict" \
    'BEGIN { printf "| %s | %.1f M | %d | <= %d | %s |\n", r, i / 1e6, p, l, v }'
}
memory_row() {  # memory_row RUN: at most 4 MiB, and the same within 256 KiB for every size
  local n cells="" low="" high=0 verdict=met value
  for n in "${memory_sizes[@]}"; do
    value=${rss[$1-$n]}
    cells+=" $(mib "$value") |"
    if ((value > high)); then high=$value; fi
    if [[ -z $low ]] || ((value < low)); then low=$value; fi
  done
  ((high <= 4096 && high - low <= 256)) || { verdict=missed; missed=$((missed + 1)); }
  echo "| $1 |$cells <= 4 MiB, constant | $verdict |"
}
cpu_rows() {  # cpu_rows GROUP: the median wall, user and system time of each command
  local name
  while read -r name; do
    printf '| %s | %s | %.3f | %.3f | %.3f |\n' "$1" "$name" "$(median_time "$1" "$name")" \
      "$(column_of "$1" "$name" 4 | median)" "$(column_of "$1" "$name" 5 | median)"
  done < <(awk '!seen[$2]++ { print $2 }' "$work/times.$1")
}

tables() {
  local version n
  if [[ $kroma == "$build/kroma" ]]; then
    version="kroma $(git -C "$repo" describe --always --dirty 2>/dev/null || echo '?')"
  else
    version="$kroma"
  fi
  echo "$version, $(nproc) cores, load average $load_at_start at the start and $(load) at the end;" \
    "$lines lines: plain $(megabytes "$(size "$plain")"), coloured $(megabytes "$(size "$coloured")");" \
    "files in $work ($(df --output=fstype "$work" | tail -1)), standard output to /dev/null;" \
    "median of $runs interleaved rounds; ratio: the median of the per-round ratios;" \
    "kroma reads in blocks of $kroma_block bytes"
  echo
  echo "| case | kroma | against | its time | ratio | target | result |"
  echo "|---|---|---|---|---|---|---|"
  row "colorize \`${layout[*]}\`" colorize kroma "I/O floor, 8 KiB blocks" floor-8k 1.0 "<= 1.00"
  row "colorize" colorize kroma "I/O floor, 64 KiB blocks" floor-64k 1.6 "<= 1.60"
  row "colorize" colorize kroma "mawk, same bytes" mawk 0.2222 "<= 0.22 (4.5x faster)"
  row "colorize" colorize kroma "\`cat\` to a file" cat - "reference"
  row "strip (two passes)" strip kroma "I/O floor, 8 KiB blocks" floor-8k 1.1 "<= 1.10"
  row "strip" strip kroma "I/O floor, 64 KiB blocks" floor-64k 1.8 "<= 1.80"
  row "strip" strip kroma "\`ansi2txt\`" ansi2txt 0.303 "<= 0.30 (3.3x faster)"
  row "strip" strip kroma "\`LC_ALL=C sed -E\`" sed 0.2222 "<= 0.22 (4.5x faster)"
  row "strip" strip kroma "\`cat\` to a file" cat - "reference"
  if ((options)); then
    row "colorize \`-q\`" quiet kroma "I/O floor, 8 KiB, no standard output" floor-8k 1.2 "<= 1.20"
    row "colorize \`-q\`" quiet kroma "I/O floor, 64 KiB, no standard output" floor-64k - \
      "reference"
    row "colorize \`--lf\`, LF lines" lf colorize-lf "default run, CR LF lines" colorize 1.05 "<= 1.05"
    row "strip \`--lf\`, LF lines" lf strip-lf "default run, CR LF lines" strip 1.05 "<= 1.05"
  fi
  if ((beyond)); then
    row "colorize \`--auto ${auto_colours[*]}\`" auto auto "the same layout typed" typed 1.05 \
      "<= 1.05"
    row "strip \`--all\`" all all "\`ansi2txt\`" ansi2txt 0.303 "<= 0.30 (3.3x faster)"
    row "strip \`--all\`" all all "\`LC_ALL=C sed -E\`, every escape" sed 0.25 "<= 0.25 (4x faster)"
    row "strip \`--lf --all\`, \`ls --color=always -l\` output" allls all "\`ansi2txt\`" ansi2txt \
      0.303 "<= 0.30 (3.3x faster)"
  fi
  row "colorize on an 80x25 terminal (tmux)" screen screen "stream mode" stream 1.05 "<= 1.05"
  row "colorize on an 80x25 terminal (tmux)" screen screen "stream mode, standard output to a file" \
    stream-file - "reference"
  ((options)) || echo "(\`-q\` and \`--lf\` rows skipped: \`kroma --version\` does not exit 0.)"
  echo
  echo "The floors against \`dd\` copying the input in the same blocks:"
  echo
  echo "| case | floor | against | its time | ratio | target | result |"
  echo "|---|---|---|---|---|---|---|"
  row_within "I/O floor, 8 KiB blocks, the input copied" floors floor-8k "\`dd bs=8192\`" dd-8k
  row_within "I/O floor, 64 KiB blocks, the input copied" floors floor-64k "\`dd bs=65536\`" dd-64k
  echo
  echo "Read and write calls ($lines lines, strace):"
  echo
  echo "| run | calls |"
  echo "|---|---|"
  for n in colorize strip quiet lfcolorize lfstrip all allls; do
    if [[ -n ${calls[$n]:-} ]]; then echo "| $n | ${calls[$n]} |"; fi
  done
  echo
  echo "Instructions ($small_lines lines, valgrind --tool=cachegrind --cache-sim=no):"
  echo
  echo "| run | instructions | per line | target | result |"
  echo "|---|---|---|---|---|"
  instruction_row colorize 280
  instruction_row strip 600
  echo
  echo "Peak resident set size (/usr/bin/time -v):"
  echo
  local head="| run |" rule="|---|"
  for n in "${memory_sizes[@]}"; do
    head+=" $(megabytes "$(size "report-$n.txt")") input |"
    rule+="---|"
  done
  echo "$head target | result |"
  echo "$rule---|---|"
  memory_row colorize
  memory_row strip
  echo
  echo "Median seconds per command (screen size $screen_size):"
  echo
  echo "| group | command | wall | user | system |"
  echo "|---|---|---|---|---|"
  for n in floors colorize strip quiet lf auto all allls screen; do
    if [[ -e times.$n ]]; then cpu_rows "$n"; fi
  done
  echo
  echo "Floor byte counts: colorize $colorize_out to the file, $colorize_stdout to standard" \
    "output; strip $strip_temp to the temporary file, $strip_out to the file, $strip_stdout to" \
    "standard output."
}
tables >"$work/results.md"  # in this shell, so that the count of missed targets stays
cat "$work/results.md"
echo
if ((${#mismatches[@]})); then
  printf 'OUTPUT MISMATCH: %s\n' "${mismatches[@]}"
  exit 1
fi
echo "All outputs checked byte for byte; targets missed: $missed"
