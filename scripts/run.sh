#!/usr/bin/env bash
# Builds the editor and starts it on a scratch copy of the sample transcoder directory.
# Usage: scripts/run.sh [--fresh]   (--fresh: start again from examples/transcoder, dropping
# the edits saved by earlier runs)
set -euo pipefail
cd "$(dirname "$0")/.."

fresh=0
for arg in "$@"; do
    case "$arg" in
    --fresh) fresh=1 ;;
    -h | --help)
        sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "run.sh: unknown argument '$arg' (try --help)" >&2
        exit 2
        ;;
    esac
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'MSG'
run.sh: no display ($DISPLAY and $WAYLAND_DISPLAY are empty), so the form cannot be shown.
Run it in a desktop session, or on a virtual display:
    xvfb-run -a ./scripts/run.sh
MSG
    exit 1
fi

./scripts/deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target rovexset -j 2

# The sample lives outside the source tree; the operator's saved edits are kept between runs.
sample="${XDG_CACHE_HOME:-$HOME/.cache}/rovexset-sample"
if [ "$fresh" = 1 ] || [ ! -d "$sample/bin" ]; then
    rm -rf "$sample"
    mkdir -p "$(dirname "$sample")"
    cp -R examples/transcoder "$sample"
    echo "Sample transcoder directory copied to $sample"
else
    echo "Using the sample transcoder directory $sample (--fresh starts it again)"
fi

exec build/native/ui/qt/rovexset "$sample/bin"
