#!/usr/bin/env bash
# Pictures of the Qt settings form, About form and history window (after two saves) on a copy
# of the sample transcoder directory, drawn offscreen: docs/qt-form.png, docs/qt-about.png and
# docs/qt-history.png.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target qt_formshot -j 2

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -R examples/transcoder "$scratch/"
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/native/tests/qt/qt_formshot "$scratch/transcoder/bin" \
    docs/qt-form.png docs/qt-about.png docs/qt-history.png
echo "Wrote docs/qt-form.png, docs/qt-about.png and docs/qt-history.png"
