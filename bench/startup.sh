#!/usr/bin/env bash
# Start-up benchmark: the Linux editor on the sample transcoder directory against an empty Qt
# dialog, started in turn under the same virtual display (Xvfb with openbox and a D-Bus session
# bus, as on a desktop), N runs each in one loop. Prints the minimum and the median time to the
# window being mapped and to its first painting, the least processor time, and the editor's
# minimums as multiples of the dialog's; exits 1 when a multiple is above the target.
# Usage: bench/startup.sh [runs (10)] [build dir (build/native)] [another rovexset to compare]
# (the third, an earlier build say, runs in the same loop and is reported as "earlier").
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-10}
build=${2:-build/native}
earlier=${3:-}
target=1.3

if [ -z "${ROVEX_STARTUP_SESSION:-}" ]; then
    cmake --build "$build" -j 2 --target rovexset emptydialog startwatch >/dev/null
    # Without a session bus, Qt's accessibility set-up tries to start one (dbus-launch) and
    # waits for it: no desktop does that, so the run gets a bus of its own.
    exec env ROVEX_STARTUP_SESSION=1 dbus-run-session -- "$0" "$runs" "$build" "$earlier" \
        2>/dev/null
fi

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own; Xvfb writes its number once it accepts clients.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 1
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# The editor only reads at start-up, but a copy keeps the tree clean whatever happens.
cp -R examples/transcoder "$work/transcoder"
empty=("$build/bench/emptydialog")
form=("$build/ui/qt/rovexset" "$work/transcoder/bin")
watch=("$build/bench/startwatch" --)
names=(empty form)
[ -n "$earlier" ] && names+=(earlier)
start() {
    case "$1" in
    empty) "${watch[@]}" "${empty[@]}" ;;
    form) "${watch[@]}" "${form[@]}" ;;
    earlier) "${watch[@]}" "$earlier" "$work/transcoder/bin" ;;
    esac
}

# One warm-up each (page cache, font cache), then all in the same loop, each run starting with
# the next one, so the load of a shared machine falls on all alike.
for name in "${names[@]}"; do start "$name" >/dev/null; done
for i in $(seq "$runs"); do
    for k in $(seq 0 $((${#names[@]} - 1))); do
        name=${names[$(((i + k) % ${#names[@]}))]}
        echo "$name $(start "$name")"
    done
done >"$work/times"

awk -v runs="$runs" -v target="$target" '
function median(list, n,    sorted, i, j, t) {
    for (i = 1; i <= n; i++) sorted[i] = list[i]
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
            t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
        }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
}
function least(a, b) { return a == "" || b < a ? b : a }
{
    n[$1]++
    mapped[$1, n[$1]] = $2; painted[$1, n[$1]] = $3
    minMapped[$1] = least(minMapped[$1], $2)
    minPainted[$1] = least(minPainted[$1], $3)
    minCpu[$1] = least(minCpu[$1], $4)
}
END {
    printf "Start-up in ms, %d runs of each in one loop (Xvfb, openbox, session bus)\n\n", runs
    printf "| program | mapped, min | mapped, median | painted, min | painted, median | cpu, min |\n"
    printf "|---|---:|---:|---:|---:|---:|\n"
    split("empty form earlier", names, " ")
    label["empty"] = "empty Qt dialog"
    label["form"] = "rovexset on the sample"
    label["earlier"] = "earlier rovexset"
    for (k = 1; k <= 3; k++) {
        p = names[k]
        if (!n[p]) continue
        for (i = 1; i <= n[p]; i++) { m[i] = mapped[p, i]; q[i] = painted[p, i] }
        printf "| %s | %.1f | %.1f | %.1f | %.1f | %.1f |\n", label[p],
               minMapped[p], median(m, n[p]), minPainted[p], median(q, n[p]), minCpu[p]
    }
    printf "\n"
    for (k = 2; k <= 3; k++) {
        p = names[k]
        if (!n[p]) continue
        printf "%s / empty dialog, minimums: mapped %.2fx, painted %.2fx, cpu %.2fx (target %.1fx)\n",
               label[p], minMapped[p] / minMapped["empty"], minPainted[p] / minPainted["empty"],
               minCpu[p] / minCpu["empty"], target
    }
    ratioMapped = minMapped["form"] / minMapped["empty"]
    ratioPainted = minPainted["form"] / minPainted["empty"]
    exit (ratioPainted > target || ratioMapped > target) ? 1 : 0
}' "$work/times"
