#!/usr/bin/env bash
# Shows ROVEXSet.exe under wine in a copy of the sample transcoder directory on a virtual display
# and saves a picture of the form, of its history window after two saves by rovexctl.exe, and of
# the question "设定" then asks, since those saves changed rovex.ini after the form read it:
# docs/win32-form.png, docs/win32-history.png and docs/win32-overwrite.png (or the paths given).
# Needs the mingw build (scripts/test-wine.sh, or cmake --build --preset mingw).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/win32-form.png}
history_out=${2:-docs/win32-history.png}
overwrite_out=${3:-docs/win32-overwrite.png}
program=build/mingw/ui/win32/ROVEXSet.exe
ctl=build/mingw/tools/rovexctl/rovexctl.exe
opener=build/mingw/tests/win32/win32_shotcommand.exe
for file in "$program" "$ctl" "$opener"; do
    [ -f "$file" ] || { echo "win32-screenshot: build $file first" >&2; exit 1; }
done
sample=${SAMPLE:-examples/transcoder}
[ -d "$sample" ] || { echo "win32-screenshot: no sample directory $sample" >&2; exit 1; }

export WINEPREFIX=${WINEPREFIX:-$PWD/build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
./scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null

work=$(mktemp -d)
xvfb=
form=
cleanup() {
    # Only the program this script started: the prefix may be shared with other wine programs.
    [ -n "$form" ] && kill "$form" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cp -r "$sample" "$work/transcoder"
cp "$program" "$work/transcoder/bin/ROVEXSet.exe"
cp "$ctl" "$opener" "$work/"

# A display of our own, free whatever else runs.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$work/transcoder/bin" && exec wine ROVEXSet.exe >/dev/null 2>&1) &
form=$!
# Wait for the form, then for it to be painted.
for _ in $(seq 300); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -m1 'B016' | awk '{print $1}') && [ -n "$id" ] && break
    sleep 0.1
done
[ -n "${id:-}" ] || { echo "win32-screenshot: the form did not open" >&2; exit 1; }
sleep 2
mkdir -p "$(dirname "$out")"
import -window root "$work/screen.png"
[ -n "${KEEP_SCREEN:-}" ] && cp "$work/screen.png" "$KEEP_SCREEN"
geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width/{w=$2} /Height/{h=$2} END{print w "x" h "+" x "+" y}')
convert "$work/screen.png" -crop "$geometry" +repage -strip "$out"
echo "$out ($geometry)"

# Two saves as an operator makes them, a port, then a user and a password; then the history
# window from the form's system menu (command 48).
(cd "$work/transcoder/bin" &&
    LC_ALL=C.UTF-8 wine "$work/rovexctl.exe" --dir . set service.port=7710 >/dev/null &&
    LC_ALL=C.UTF-8 wine "$work/rovexctl.exe" --dir . set level1.sh.user=上海行情 level1.sh.password=newpass >/dev/null)
shoot() { # what opens it (win32_shotcommand's arguments)..., picture
    local picture=${*: -1}
    geometry=$(wine "$work/win32_shotcommand.exe" "${@:1:$#-1}" | tr -d '\r')
    [ -n "$geometry" ] || { echo "win32-screenshot: no window for $picture" >&2; exit 1; }
    mkdir -p "$(dirname "$picture")"
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "$geometry" +repage -strip "$picture"
    echo "$picture ($geometry)"
}
shoot sys 48 "$history_out"
wine "$work/win32_shotcommand.exe" close
sleep 1
shoot command 1 "$overwrite_out"
