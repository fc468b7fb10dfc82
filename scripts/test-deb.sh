#!/usr/bin/env bash
# Packs the native build as a Debian package (rovexset, rovexctl, manual pages, the operator's
# guide and rovexctl's manual as HTML, desktop entry, icons), checks what it holds, fails when
# lintian reports an error, and builds the Ansible collection's artifact and installs it from
# there. Needs the native build (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cd build/native
rm -f rovexset_*.deb
cpack -G DEB >/dev/null
deb=$(ls rovexset_*.deb)
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'

# The files an operator needs, each where Debian looks for it.
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
missing=0
for path in ./usr/bin/rovexset ./usr/bin/rovexctl \
    ./usr/share/man/man1/rovexset.1.gz ./usr/share/man/man1/rovexctl.1.gz \
    ./usr/share/doc/rovexset/copyright ./usr/share/doc/rovexset/changelog.Debian.gz \
    ./usr/share/doc/rovexset/rovexset-guide.html ./usr/share/doc/rovexset/rovexctl.html; do
    if ! grep -qxF "$path" <<<"$contents"; then
        echo "test-deb: $deb lacks $path" >&2
        missing=1
    fi
done
[ "$missing" -eq 0 ] || exit 1
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
guide=$unpacked/usr/share/doc/rovexset/rovexset-guide.html
"$root/scripts/check-html.sh" "$guide" "$unpacked/usr/share/doc/rovexset/rovexctl.html"
grep -q '设定程序使用说明' "$guide" || { echo "test-deb: the guide is not the Chinese guide" >&2; exit 1; }
grep -q 'data:image/png' "$guide" || { echo "test-deb: the guide holds no picture" >&2; exit 1; }

# lintian's exit code is 2 for errors; warnings are shown.
lintian --fail-on error "$deb"
echo "test-deb: $deb holds the programs, manuals and guide, and has no lintian error"

"$root/scripts/test-collection.sh"
