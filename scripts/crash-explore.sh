#!/usr/bin/env bash
# The long crash-state exploration: every crash state of the save, the save with its history
# entry, the restore and the next save's settling of leftovers, with unflushed writes cut at every
# byte (ctest's robustness_crashstates cuts each write at 64 points). About three minutes.
# Prints the changes recorded and the states explored per operation and crash model.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

cmake --preset native
cmake --build --preset native -j2 --target robustness_crashstates
ROVEX_CRASH_CUTS=0 ./build/native/tests/robustness/robustness_crashstates
