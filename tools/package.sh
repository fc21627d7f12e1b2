#!/usr/bin/env bash
# Builds kroma's Debian package and checks it, without touching the work tree or the machine:
# - it packages the committed state: HEAD is cloned into a temporary folder and built there, so
#   changes not yet committed are not in the package (commit first), and the work tree is never
#   cleaned or built in;
# - it writes the package's changelog from CHANGELOG.md (its released sections);
# - it unpacks the package with dpkg-deb -x and checks it there (it never installs it): the
#   binary runs and colours an example as expected, the manual page renders, the bash completion
#   registers itself, lintian reports no error and no warning, hardening-check passes;
# - it prints lintian's verdict, the package's contents and hardening-check's report, and leaves
#   the package in build-package/.
#   tools/package.sh
# KROMA_MAINTAINER, when set, is the package's maintainer ("Name <address>").
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

# devscripts recommends dozens of packages (keyrings, upload tools) that checking needs none of.
tools/install_missing.sh --no-install-recommends cmake ninja-build g++ git dpkg-dev file man-db \
  lintian devscripts

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

# The Debian changelog: one entry per released section of CHANGELOG.md ("## [1.3.0] -
# 2026-12-23"), newest first, its "### Added" headings as items and their entries as sub-items,
# wrapped to 78 columns. The newest entry must be the version being packaged.
debian_changelog() {
  local changelog=$1 version=$2 maintainer=$3
  awk -v version="$version" -v maintainer="$maintainer" '
    function plain(text) {
      gsub(/`/, "", text)
      gsub(/\*\*/, "", text)
      while (match(text, /\[[^]]*\]\([^)]*\)/)) {
        link = substr(text, RSTART + 1, RLENGTH - 2)
        sub(/\]\(.*/, "", link)
        text = substr(text, 1, RSTART - 1) link substr(text, RSTART + RLENGTH)
      }
      return text
    }
    function wrap(first, rest, text,    words, n, i, line, count) {
      n = split(text, words, " ")
      line = first
      count = 0
      for (i = 1; i <= n; i++) {
        if (count > 0 && length(line) + 1 + length(words[i]) > 78) {
          print line
          line = rest
          count = 0
        }
        line = count ? line " " words[i] : line words[i]
        count++
      }
      print line
    }
    function flush_entry() {
      if (entry != "") wrap("    - ", "      ", entry)
      entry = ""
    }
    function close_release() {
      flush_entry()
      if (released) {
        cmd = "date -u -R -d " day
        cmd | getline stamp
        close(cmd)
        printf "\n -- %s  %s\n", maintainer, stamp
      }
      released = 0
    }
    /^## / {
      close_release()
      if ($0 !~ /^## \[[0-9]+\.[0-9]+\.[0-9]+\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) next
      number = $2
      gsub(/[\[\]]/, "", number)
      day = $4
      if (releases == 0 && number != version) {
        printf "the newest release in CHANGELOG.md is %s, the package is %s\n", number,
          version > "/dev/stderr"
        failed = 1
        exit 2
      }
      if (releases++) print ""
      printf "kroma (%s) unstable; urgency=medium\n", number
      released = 1
      next
    }
    !released { next }
    /^### / { flush_entry(); printf "\n  * %s:\n", substr($0, 5); next }
    /^- / { flush_entry(); entry = plain(substr($0, 3)); next }
    /^  +[^ ]/ && entry != "" {
      text = $0
      sub(/^ +/, "", text)
      entry = entry " " plain(text)
      next
    }
    END {
      if (failed) exit 2
      close_release()
      if (releases == 0) {
        print "CHANGELOG.md has no released section" > "/dev/stderr"
        exit 2
      }
    }
  ' "$changelog"
}

commit=$(git rev-parse HEAD)
if [[ -n "$(git status --porcelain --untracked-files=no)" ]]; then
  echo "package.sh: the work tree has changes not committed; packaging $commit as committed"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kroma-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src
build=$work/build
root=$work/root

# --shared lends the clone this repository's objects, so any commit checks out, even one that
# no branch holds.
git clone --quiet --shared --no-checkout "$top" "$src"
git -C "$src" checkout --quiet --detach "$commit"

configure=(-DCMAKE_BUILD_TYPE=Release -DKROMA_TESTS=OFF)
[[ -n "${KROMA_MAINTAINER:-}" ]] && configure+=("-DKROMA_MAINTAINER=$KROMA_MAINTAINER")
cmake -S "$src" -B "$build" -G Ninja "${configure[@]}" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configuring failed"; }
cpack_value() { sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$build/CPackConfig.cmake"; }
version=$(cpack_value CPACK_PACKAGE_VERSION)
maintainer=$(cpack_value CPACK_PACKAGE_CONTACT)
debian_changelog "$src/CHANGELOG.md" "$version" "$maintainer" >"$build/debian/changelog" ||
  fail "could not write the package's changelog from CHANGELOG.md"

cmake --build "$build" >"$work/build.log" || { cat "$work/build.log"; fail "the build failed"; }
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$build"/kroma_*.deb)
((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || fail "cpack made no single kroma_*.deb"
deb=${debs[0]}

dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin/kroma
for path in usr/bin/kroma usr/share/man/man1/kroma.1.gz usr/share/doc/kroma/copyright \
  usr/share/doc/kroma/changelog.gz usr/share/bash-completion/completions/kroma; do
  [[ -f "$root/$path" ]] || fail "the package has no /$path"
done
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "the package's version is not $version"
file -b "$bin" | grep -q ', stripped' ||
  fail "the packaged binary is not stripped: $(file -b "$bin")"

# The packaged binary runs and knows its version.
reported=$("$bin" --version </dev/null) || fail "the packaged kroma --version ended with status $?"
[[ "$reported" == "kroma $version" ]] ||
  fail "the packaged kroma --version printed '$reported', not 'kroma $version'"
echo "unpacked: $reported"
# ... and colours the shipped example as the test suite expects.
mkdir "$work/example"
cp "$src/examples/scores.txt" "$work/example/"
(cd "$work/example" && "$bin" scores.txt scores.ans 1 11 1 15 10 16 27 14 </dev/null >/dev/null) ||
  fail "the packaged kroma could not colour examples/scores.txt"
cmp -s "$work/example/scores.ans" "$src/examples/expected/scores.ans" ||
  fail "the packaged kroma coloured examples/scores.txt differently from examples/expected/"

# The manual page renders, without a complaint from man or groff.
page=$root/usr/share/man/man1/kroma.1.gz
if ! MANWIDTH=80 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
  [[ -s "$work/man.err" ]]; then
  cat "$work/man.err"
  fail "man -l could not render the manual page without complaints"
fi
grep -q '^NAME' "$work/man.txt" || fail "the rendered manual page has no NAME section"

# The bash completion loads and registers itself for kroma.
bash --norc --noprofile -c 'source "$1" && complete -p kroma' _ \
  "$root/usr/share/bash-completion/completions/kroma" >/dev/null ||
  fail "the packaged bash completion does not register a completion for kroma"

echo "== package: $(basename "$deb") (from $commit)"
echo "== dpkg-deb -c"
dpkg-deb -c "$deb"
echo "== hardening-check"
# Control flow protection is not asked for: the C run-time start files of Debian 12 lack its
# marking, so no program linked with them can have it (see cmake/hardening.cmake). Every other
# check must pass.
hardening-check --nocfprotection "$bin" || fail "hardening-check failed"

# Errors and warnings fail the package; pedantic and informational tags are shown, not counted.
lintian_flags=(--pedantic --display-info --fail-on error,warning)
echo "== lintian $(lintian --version | awk '{print $NF}') ${lintian_flags[*]}"
status=0
lintian "${lintian_flags[@]}" "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.txt" || true
if ((status != 0)); then
  fail "lintian found errors or warnings (status $status)"
fi
shown=$(grep -c '^[PIXO]: ' "$work/lintian.txt" || true)
echo "lintian: no errors, no warnings ($shown pedantic, informational or other tags)"

mkdir -p "$top/build-package"
cp "$deb" "$top/build-package/"
echo "package.sh: build-package/$(basename "$deb") passed every check"
