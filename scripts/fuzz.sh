#!/usr/bin/env bash
# Builds the INI document's fuzz target (fuzz preset: clang, libFuzzer, ASan, UBSan) and runs it
# as one job. Usage: scripts/fuzz.sh [seconds, default 60] [work dir, default build/fuzz/run].
# The corpus grows in <work dir>/corpus, seeded from tests/fixtures; a failing input is kept in
# <work dir>/artifacts and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
work=${2:-build/fuzz/run}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2
mkdir -p "$work/corpus" "$work/artifacts"

seeds=()
[ -d tests/fixtures ] && seeds+=(tests/fixtures)
build/fuzz/tests/robustness/fuzz/inifile_fuzz \
    -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
    -dict=tests/robustness/fuzz/ini.dict -artifact_prefix="$work/artifacts/" \
    -print_final_stats=1 "$work/corpus" "${seeds[@]}"
