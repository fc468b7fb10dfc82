#!/usr/bin/env bash
# Cross-builds ROVEXSet and its tests with mingw-w64, runs them under wine (in Xvfb when there is
# no display), packs build/mingw/ROVEXSet-<version>-win64.zip and checks what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

export WINEPREFIX=${WINEPREFIX:-$PWD/build/wineprefix}
start=$(date +%s)
./scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
echo "test-wine: wine prefix ready after $(($(date +%s) - start)) s"

cmake --preset mingw -DROVEX_WINEPREFIX="$WINEPREFIX"
cmake --build --preset mingw -j 2

# rovexctl.exe's JSON is compared with the native rovexctl's, when test.sh built that first.
native_ctl=$PWD/build/native/tools/rovexctl/rovexctl
[ -x "$native_ctl" ] && export ROVEX_NATIVE_CTL=${ROVEX_NATIVE_CTL:-$native_ctl}

start=$(date +%s)
tests=(ctest --preset mingw "$@")
if [ -z "${DISPLAY:-}" ]; then
    # The GUI tests need an X server; CI has none.
    tests=(xvfb-run -a -s "-screen 0 1280x1024x24" "${tests[@]}")
fi
"${tests[@]}"
echo "test-wine: tests ran in $(($(date +%s) - start)) s"

# The form on a small screen: its own X server at 800x600, once the wine server of the first run
# has gone (a wine server keeps the screen it started with; with a prefix shared with others,
# this waits for their wine programs too).
if [ "$#" -eq 0 ]; then
    wineserver -w
    GTEST_FILTER='*WorkArea*' xvfb-run -a -s "-screen 0 800x600x24" \
        ctest --preset mingw -R 'win32_form_(gui|window)_test'
    echo "test-wine: small-screen tests ran"
fi

(cd build/mingw && rm -f ROVEXSet-*-win64.zip && cpack -G ZIP >/dev/null)
zip=$(ls build/mingw/ROVEXSet-*-win64.zip)
# What an operator gets beside the transcoder: the two programs, the guide and rovexctl's manual
# as pages that open alone, and the notice, which Notepad reads as UTF-8 (byte-order mark, CR LF).
listed=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
expected="README.txt ROVEXSet.exe rovexctl.exe rovexctl.html rovexset-guide.html "
if [ "$listed" != "$expected" ]; then
    echo "test-wine: $zip holds $listed; expected $expected" >&2
    exit 1
fi
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"
./scripts/check-html.sh "$unpacked/rovexset-guide.html" "$unpacked/rovexctl.html"
grep -q 'data:image/png' "$unpacked/rovexset-guide.html" ||
    { echo "test-wine: the guide in $zip holds no picture" >&2; exit 1; }
if [ "$(head -c 3 "$unpacked/README.txt" | od -An -tx1 | tr -d ' ')" != efbbbf ] ||
    [ "$(grep -c $'\r$' "$unpacked/README.txt")" != "$(wc -l <"$unpacked/README.txt")" ]; then
    echo "test-wine: README.txt in $zip is not UTF-8 with a byte-order mark and CR LF" >&2
    exit 1
fi
echo "test-wine: $zip holds the programs, the guide, rovexctl's manual and the notice"
