#!/usr/bin/env bash
# Checks the formatting of the C++ sources, then builds and runs every test: native (unit, form
# and Qt offscreen GUI tests, benchmarks built), the Debian package (contents, lintian) and the
# Ansible collection installed from its artifact, the
# sanitizer build with a short fuzzing run, and the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/check-format.sh

cmake --preset native
cmake --build --preset native -j 2
ctest --preset native
./scripts/test-deb.sh

./scripts/test-robust.sh
./scripts/test-wine.sh
