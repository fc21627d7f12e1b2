#!/usr/bin/env bash
# Builds kroma and runs every test. With --sanitize: an AddressSanitizer + UBSan build in build-san.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
flags=(-DKROMA_TESTS=ON -DKROMA_WERROR=ON)
if [[ "${1:-}" == "--sanitize" ]]; then
  build=build-san
  flags=(-DKROMA_TESTS=ON -DKROMA_WERROR=ON -DKROMA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
