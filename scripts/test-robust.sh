#!/usr/bin/env bash
# CI's robustness stage: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the INI document's fuzz target for 60 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

cmake --preset sanitize
cmake --build --preset sanitize -j2
ctest --preset sanitize

./scripts/fuzz.sh 60
