#!/usr/bin/env bash
# Installs the Debian packages named that are not installed yet, and nothing when all are:
#   tools/install_missing.sh [--no-install-recommends] PACKAGE...
# CI and the tool scripts share it, so each asks for what it needs and the network is used only
# when something is missing.
set -euo pipefail
apt_flags=()
if [[ "${1:-}" == --no-install-recommends ]]; then
  apt_flags+=("$1")
  shift
fi
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
echo "installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${apt_flags[@]}" "${missing[@]}" >/dev/null
