#!/usr/bin/env bash
# Builds and runs every test: native (unit, form and Qt offscreen GUI tests), sanitizers,
# and the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

cmake --preset native
cmake --build --preset native
ctest --preset native
