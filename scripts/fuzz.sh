#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, libFuzzer, ASan, UBSan) and runs one as one
# job. Usage: scripts/fuzz.sh [inifile|form, default inifile] [seconds, default 60]
# [work dir, default build/fuzz/run-<target>].
#   inifile: the INI document alone; its corpus is seeded from tests/fixtures.
#   form:    the whole settings form (loading, market switches, edits, saving) over random
#            rovex.ini, l2.ini and driver settings files; seeded from examples/transcoder.
# The corpus grows in <work dir>/corpus; a failing input is kept in <work dir>/artifacts and the
# script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
target=inifile
case "${1:-}" in
inifile | form)
    target=$1
    shift
    ;;
esac
seconds=${1:-60}
work=${2:-build/fuzz/run-$target}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2
mkdir -p "$work/corpus" "$work/artifacts"
# Absolute: the form target works in a directory of its own, and a crash is written from there.
work=$(cd "$work" && pwd)

if [ "$target" = inifile ]; then
    seeds=()
    [ -d tests/fixtures ] && seeds+=(tests/fixtures)
    exec build/fuzz/tests/robustness/fuzz/inifile_fuzz \
        -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
        -dict=tests/robustness/fuzz/ini.dict -artifact_prefix="$work/artifacts/" \
        -print_final_stats=1 "$work/corpus" "${seeds[@]}"
fi

# Seeds: the example transcoder's rovex.ini, l2.ini and driver settings file, then a script
# (the first byte lays the files out, pairs of bytes are the operator's steps), split by the
# target's separator.
ex=examples/transcoder
mkdir -p "$work/seeds"
seed() {
    local name=$1 script=$2
    {
        cat "$ex/bin/rovex.ini"
        printf '\x1e\x1e'
        cat "$ex/syscfg/cfg/l2.ini"
        printf '\x1e\x1e'
        cat "$ex/bin/drv/l2drv.ini"
        printf '\x1e\x1e'
        printf "$script"
    } >"$work/seeds/$name"
}
seed example '\x08'
seed switches '\x08\x04\x01\x04\x83\x04\x02\x04\x00\x07\x00'
seed edits '\x10\x00\x0e\x85./x.dl\x00\x1b\x01\x02\x02\x07\x00'
seed new-driver '\x0c\x04\x85\x05\x02\x07\x00'
seed restore '\x10\x00\x0e\x85./x.dl\x00\x1b\x01\x02\x02\x07\x00\x07\x01\x07\x02\x07\x03'
# Inputs that once stopped a run, kept as they were found.
cp tests/robustness/fuzz/seeds/form/* "$work/seeds/"
cat tests/robustness/fuzz/ini.dict tests/robustness/fuzz/form.dict >"$work/form.dict"
exec build/fuzz/tests/robustness/fuzz/form_fuzz \
    -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -dict="$work/form.dict" -artifact_prefix="$work/artifacts/" \
    -print_final_stats=1 "$work/corpus" "$work/seeds"
