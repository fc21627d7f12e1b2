#!/usr/bin/env bash
# Runs every command line of examples/commands.txt with the built kroma and keeps what each one
# writes in examples/expected/. Run it after a deliberate change of the output; the test suite
# then compares against these files.
# Usage: tools/update_examples.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
[[ -x "$build/kroma" ]] || { echo "no kroma in $build: build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/expected"

while IFS= read -r line; do
  [[ -z "$line" || "$line" == \#* ]] && continue
  run="$work/run"
  rm -rf "$run" && mkdir "$run"
  find examples -maxdepth 1 -type f -exec cp {} "$run/" \;
  before=$(ls -A "$run")
  if ! (cd "$run" && PATH="$build:$PATH" sh -c "$line" </dev/null >/dev/null); then
    echo "failed (examples/expected left as it was): $line" >&2
    exit 1
  fi
  for file in $(ls -A "$run"); do
    grep -qxF "$file" <<<"$before" || cp "$run/$file" "$work/expected/$file"
  done
done <examples/commands.txt

# Only a complete set replaces the old one.
rm -rf examples/expected
cp -r "$work/expected" examples/expected
ls -l examples/expected
