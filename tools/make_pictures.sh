#!/usr/bin/env bash
# Makes the pictures of the README from kroma's real output: docs/report.png (the coloured
# example reports shown with cat), docs/screen.png (the screen of a colorize run) and
# docs/usage.png (the usage screen), docs/auto.png (listings coloured with --auto) and
# docs/page.png (the web page that --html writes, photographed as it is). The screens are runs
# inside tmux, captured with their colours; each picture is turned into HTML in the colours of a
# VGA text screen and photographed by headless Chromium.
# Needs: tmux, python3, chromium, fonts-dejavu-core (apt-get install tmux python3 chromium
# fonts-dejavu-core).
# Usage: tools/make_pictures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
[[ -x "$build/kroma" ]] || { echo "no kroma in $build: build it first" >&2; exit 1; }
for tool in tmux python3 chromium; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
socket="kroma-pictures-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/run"
find examples -maxdepth 1 -type f -exec cp {} "$work/run/" \;
mkdir -p docs

# Runs a command in a fresh tmux pane of the given size, waits until the pane shows `marker`,
# and writes the pane with its colours to `out`.
capture() {
  local columns=$1 rows=$2 marker=$3 out=$4 command=$5
  tmux -L "$socket" -f /dev/null new-session -d -s pictures -x "$columns" -y "$rows" \
    -c "$work/run" "PATH='$build':\$PATH; $command; sleep 60"
  for _ in $(seq 100); do
    tmux -L "$socket" capture-pane -p -t pictures | grep -qF -- "$marker" && break
    sleep 0.1
  done
  sleep 0.3
  tmux -L "$socket" capture-pane -e -p -t pictures >"$out"
  tmux -L "$socket" kill-server
}

# ANSI colours (as tmux writes them) to an HTML page in the colours of a VGA text screen;
# prints the page's width and height in pixels.
to_html() {
  python3 - "$1" "$2" "$3" <<'PYTHON'
import html, re, sys

source, target, keep_rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
palette = ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
           "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"]
lines = open(source, encoding="utf-8").read().split("\n")
while lines and not re.sub(r"\x1b\[[0-9;]*m", "", lines[-1]).strip():
    lines.pop()
if keep_rows:
    lines += [""] * (keep_rows - len(lines))

out = []
fg, bg, bold, reverse = 7, 0, False, False
for line in lines:
    row = []
    for part in re.split(r"(\x1b\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
            for code in codes:
                if code == 0: fg, bg, bold, reverse = 7, 0, False, False
                elif code == 1: bold = True
                elif code == 22: bold = False
                elif code == 7: reverse = True
                elif code == 27: reverse = False
                elif 30 <= code <= 37: fg = code - 30
                elif code == 39: fg = 7
                elif 40 <= code <= 47: bg = code - 40
                elif code == 49: bg = 0
                elif 90 <= code <= 97: fg = code - 90 + 8
                elif 100 <= code <= 107: bg = code - 100 + 8
            continue
        if not part:
            continue
        shown_fg = fg + 8 if bold and fg < 8 else fg
        f, b = (bg, shown_fg) if reverse else (shown_fg, bg)
        row.append('<span style="color:%s;background:%s">%s</span>'
                   % (palette[f], palette[b], html.escape(part)))
    out.append("".join(row))

cell_width, cell_height, margin = 9, 18, 12
columns = max(80, max((len(re.sub(r"\x1b\[[0-9;]*m", "", l)) for l in lines), default=0))
width = columns * cell_width + 2 * margin
height = len(lines) * cell_height + 2 * margin
page = """<!doctype html><meta charset="utf-8"><style>
html, body { margin: 0; background: #000; }
pre { margin: %dpx; font: 15px/%dpx "DejaVu Sans Mono", monospace; color: #aaa; }
pre span { display: inline; }
</style><pre>%s</pre>""" % (margin, cell_height, "\n".join(out))
open(target, "w", encoding="utf-8").write(page)
print(width, height)
PYTHON
}

# Photographs an HTML page into a PNG of the given size.
photograph() {
  local page=$1 png=$2 width=$3 height=$4
  local profile
  profile=$(mktemp -d -p "$work")
  local sandbox=()
  [[ $(id -u) == 0 ]] && sandbox=(--no-sandbox)
  chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" \
    --hide-scrollbars --window-size="$width,$height" --screenshot="$png" "file://$page" \
    >/dev/null 2>&1
}

picture() {
  local name=$1 keep_rows=$2
  local size
  size=$(to_html "$work/$name.ansi" "$work/$name.html" "$keep_rows")
  photograph "$work/$name.html" "$root/docs/$name.png" ${size% *} ${size#* }
  echo "docs/$name.png (${size/ /x})"
}

scores='kroma scores.txt scores.ans 1 11 1 15 10 16 27 14'
listing='kroma listing.txt listing.ans 1 11 1 10 3 11 13 7 24 6 14 30 13 2 43 37 15'
server="sed 's/\$/\\r/' server.log | kroma KYBD: server.ans 0 7 1 20 3 21 6 14 27 60 15"

# The reports, as cat shows them in a terminal after kroma has coloured them.
(cd "$work/run" && PATH="$build:$PATH" sh -c "$scores && $listing && $server" </dev/null >/dev/null)
for f in scores listing server; do
  printf '\033[0m$ cat %s.ans\n' "$f"
  tr -d '\r' <"$work/run/$f.ans"
done >"$work/report.ansi"
picture report 0

# The listing as the web page that --html writes, photographed as it is.
(cd "$work/run" && "$build/kroma" -q --html listing.txt listing.html 1 11 1 10 3 11 13 7 24 6 14 \
  30 13 2 43 37 15)
# (a window of 15 pixels a line and a margin: a window much lower than the page cuts it short)
photograph "$work/run/listing.html" "$root/docs/page.png" 720 $(($(wc -l <"$work/run/listing.txt") * 15 + 40))
echo "docs/page.png"

# Listings made on a Debian machine, coloured with the columns found in them.
for f in ls_l ps_aux df_h; do
  cmd=$(echo "$f" | sed 's/_/ -/; s/ps -aux/ps aux/')
  printf '\033[0m$ %s | kroma --lf --auto - - 1 11 10 14 12\n' "$cmd"
  "$build/kroma" --lf --auto - - 1 11 10 14 12 <"tests/colorize/fixtures/$f.txt" | head -n -1
done >"$work/auto.ansi"
picture auto 0

# The screen of a colorize run, as it stands when the run is done.
capture 80 25 "Done!" "$work/screen.ansi" "$listing"
picture screen 25

# The usage screen: kroma without arguments.
capture 80 25 "Colors Available" "$work/usage.ansi" "kroma"
picture usage 25
