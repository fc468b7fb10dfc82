#!/usr/bin/env bash
# Packs the native build as a Debian package (rovexset, rovexctl, manual pages, desktop entry,
# icons) and fails when lintian reports an error. Needs the native build (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cd build/native
rm -f rovexset_*.deb
cpack -G DEB >/dev/null
deb=$(ls rovexset_*.deb)
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'
# lintian's exit code is 2 for errors; warnings are shown.
lintian --fail-on error "$deb"
echo "test-deb: $deb has no lintian error"
