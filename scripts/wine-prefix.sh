#!/usr/bin/env bash
# Prepares the wine prefix the Windows tests run in: created once, reused while it is ready.
# Usage: scripts/wine-prefix.sh [prefix]   (default: $WINEPREFIX, else build/wineprefix)
# Prints the prefix's path. Test set-up only: the product itself needs no registry entry.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${1:-${WINEPREFIX:-$PWD/build/wineprefix}}
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

# Bump when the set-up below changes, so existing prefixes are brought up to date.
stamp_version=2
stamp=$prefix/.rovex-ready

# Several test runs may start at once: one prepares, the others wait for it.
exec 9>"$prefix.lock"
flock 9

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_version" ] && [ -f "$prefix/system.reg" ]; then
    echo "$prefix"
    exit 0
fi

start=$(date +%s)
# A 64-bit prefix; wine's complaint about its missing 32-bit half does not concern 64-bit tests.
wineboot -i >/dev/null 2>&1 || true
wineserver -w

# The dialogs use the face "宋体" (SimSun), which Linux does not have: map both of its names to
# an installed CJK font. A UTF-16 .reg file keeps the Chinese name independent of the locale.
# Xvfb has no window manager: wine draws the window frames and captions itself.
fontName="WenQuanYi Micro Hei"
regfile=$prefix/rovex-settings.reg
{
    printf '\xff\xfe'
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'\
'[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'\
'"宋体"="%s"\r\n"SimSun"="%s"\r\n"新宋体"="%s"\r\n"NSimSun"="%s"\r\n\r\n'\
'[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Decorated"="N"\r\n' \
        "$fontName" "$fontName" "$fontName" "$fontName" | iconv -f UTF-8 -t UTF-16LE
} >"$regfile"
wine regedit /S "$(winepath -w "$regfile" 2>/dev/null)" >/dev/null 2>&1
wineserver -w

grep -q 'SimSun' "$prefix/user.reg" && grep -q '"Decorated"="N"' "$prefix/user.reg" || {
    echo "wine-prefix: settings not recorded in $prefix/user.reg" >&2
    exit 1
}
echo "$stamp_version" >"$stamp"
echo "wine-prefix: prepared $prefix in $(($(date +%s) - start)) s" >&2
echo "$prefix"
