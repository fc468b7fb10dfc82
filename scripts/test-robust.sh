#!/usr/bin/env bash
# CI's robustness stage: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz target (the INI document, the whole settings form) for 60 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

cmake --preset sanitize
cmake --build --preset sanitize -j2
ctest --preset sanitize

./scripts/fuzz.sh inifile 60
./scripts/fuzz.sh form 60
