#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer + UBSan) and runs each one
# for a bounded time, starting from its seed corpus and the kept findings. Any finding (a crash,
# a sanitizer report, a broken property, a leak, a timeout) fails the script; the input that
# caused it is left in build-fuzz/findings/<target>/ for a regression file in fuzz/regressions/.
#   tools/fuzz.sh [seconds per target, default 50] [target ...]
# KROMA_FUZZ_SEED fixes libFuzzer's random seed, so a run repeats the same inputs in the same
# order (CI uses it: what passed once passes again); without it every run explores afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-50}
shift || true

clang=clang++-16
tools/install_missing.sh clang-16 libclang-rt-16-dev

build=build-fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clang" -DKROMA_WERROR=ON >/dev/null
cmake --build "$build"

# The targets' scratch files go under the build folder, so a run that stopped at a finding
# leaves nothing in the system's temporary folder.
export TMPDIR="$PWD/$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  seeds=()
  for dir in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
    [[ -d "$dir" ]] && seeds+=("$dir")
  done
  echo "== $target: ${seconds}s"
  log="$build/$target.log"
  seed=()
  [[ -n "${KROMA_FUZZ_SEED:-}" ]] && seed=(-seed="$KROMA_FUZZ_SEED")
  if "$build/$target" "$corpus" "${seeds[@]}" "${seed[@]}" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/" \
      >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)|^Done ' "$log" || true
  else
    tail -n 40 "$log"
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "fuzzing: no findings"
