#!/usr/bin/env bash
# Writes the settings tables of the operator's guide (docs/guide/guide.md) anew from the form's
# tables, then renders the guide as build/native/docs/rovexset-guide.html to look at.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target guidegen rovex_guide -j 2
build/native/tools/guidegen/guidegen docs/guide/guide.md
cmake --build --preset native --target rovex_guide -j 2
echo "Wrote docs/guide/guide.md and build/native/docs/rovexset-guide.html"
