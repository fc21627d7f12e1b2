#!/usr/bin/env bash
# Times commands in turns, so that a burst of load on a shared machine falls on all of them alike:
# each round runs every command once, the order reversed every other round (A B C, C B A, ...),
# each run after removing the files named by --remove. The first round warms the caches and is
# not kept; every later run appends one line to RESULTS:
#   ROUND NAME WALL USER SYS        (seconds; WALL to the microsecond, USER and SYS to the millisecond)
#
# Usage: bench/interleave.sh [--runs N] [--remove FILE]... RESULTS NAME COMMAND [NAME COMMAND]...
# A COMMAND is a line of bash, run in the current directory with its own redirections; it gets
# this script's standard output and error (screen mode needs the terminal). A command that
# fails stops the script with exit status 1.
set -euo pipefail

runs=10
remove=()
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --remove) remove+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
(($# >= 3 && $# % 2 == 1)) || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
results=$1
shift
names=()
commands=()
while (($#)); do
  names+=("$1")
  commands+=("$2")
  shift 2
done

timing=$(mktemp)
trap 'rm -f "$timing"' EXIT
exec 3>&1 4>&2

# run_once INDEX ROUND: runs command INDEX and, after the warm-up round 0, appends its times.
run_once() {
  local TIMEFORMAT='%3U %3S' start end status=0
  rm -f -- "${remove[@]}"
  start=$EPOCHREALTIME
  { time eval "${commands[$1]}" >&3 2>&4 3>&- 4>&- || status=$?; } 2>"$timing"
  end=$EPOCHREALTIME
  ((status == 0)) || { echo "interleave: '${commands[$1]}' failed with exit status $status" >&4; exit 1; }
  (($2 > 0)) || return 0
  local user sys
  read -r user sys <"$timing"
  awk -v r="$2" -v n="${names[$1]}" -v s="$start" -v e="$end" -v u="$user" -v y="$sys" \
    'BEGIN { gsub(",", ".", s); gsub(",", ".", e); gsub(",", ".", u); gsub(",", ".", y)
             printf "%d %s %.6f %s %s\n", r, n, e - s, u, y }' >>"$results"
}

for ((round = 0; round <= runs; round++)); do
  order=("${!commands[@]}")
  if ((round % 2)); then
    order=()
    for ((i = ${#commands[@]} - 1; i >= 0; i--)); do order+=("$i"); done
  fi
  for i in "${order[@]}"; do run_once "$i" "$round"; done
done
rm -f -- "${remove[@]}"
