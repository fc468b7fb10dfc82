#!/usr/bin/env bash
# rovexctl.exe under wine: Unicode arguments and folder names, UTF-8 output, the round trip,
# the history (list, show, restore and its guard), a refusal, a missing folder, one JSON
# document for several folders, a document with a byte-order mark, and GBK's edge bytes.
# Usage: ctl-wine-test.sh rovexctl.exe sample-dir. With ROVEX_NATIVE_CTL naming a Linux
# rovexctl, its show --json of the edge bytes must be the same document.
set -uo pipefail
program=$1
sample=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A program folder named in Chinese, the program inside it: the default --dir is its own.
dir="$work/转码机"
cp -r "$sample" "$dir"
cp "$program" "$dir/bin/rovexctl.exe"
cd "$dir/bin"
failures=0
passed=0

check() { # name, condition...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $name" >&2
        failures=$((failures + 1))
    fi
}

ctl() { wine rovexctl.exe "$@"; }

out=$(ctl get level1.sz.user openClose.hk.endTime | tr -d '\r')
check "get: UTF-8 output of GBK text" test "$out" = "深圳行情
160000"

before=$(md5sum rovex.ini ../syscfg/cfg/l2.ini drv/l2drv.ini)
ctl show --json >"$work/doc.json"
check "show --json: exit 0" test $? -eq 0
check "show --json: UTF-8 text" grep -q '"user": "深圳行情"' "$work/doc.json"
result=$(ctl --json apply - <"$work/doc.json" | tr -d '\r')
check "round trip: unchanged" grep -q '"changed": false' <<<"$result"
check "round trip: no byte changed" test "$(md5sum rovex.ini ../syscfg/cfg/l2.ini drv/l2drv.ini)" = "$before"

ctl set 'level1.sz.user=上海行情' >/dev/null
check "set: exit 0" test $? -eq 0
check "set: stored as GBK" grep -q "USER = $(printf '上海行情' | iconv -f UTF-8 -t GBK)" rovex.ini

# The history of saves: the set above is listed, shown, and undone; a file changed since then
# stops a restore unless it is forced.
gbk_user() { printf 'USER = %s' "$1" | iconv -f UTF-8 -t GBK; }
out=$(ctl history | tr -d '\r')
check "history: exit 0" test $? -eq 0
check "history: the save and its summary" grep -q 'rovexctl.*level1.sz.user: 深圳行情 -> 上海行情' <<<"$out"
out=$(ctl --json history)
check "history --json: one entry, its files" python3 -c '
import json, sys
entries = json.loads(sys.argv[1])["entries"]
assert [(e["id"], e["source"], e["files"]) for e in entries] == [(1, "rovexctl", ["rovex.ini"])]' "$out"
out=$(ctl history show 1 | tr -d '\r')
check "history show: the decoded diff" grep -qx -- '+USER = 上海行情' <<<"$out"
ctl restore 1 --dry-run >/dev/null
check "restore --dry-run: exit 0" test $? -eq 0
check "restore --dry-run: nothing written" grep -q "$(gbk_user 上海行情)" rovex.ini
out=$(ctl --json restore 1)
check "restore: changed" grep -q '"changed": true' <<<"$out"
check "restore: the bytes before the save" grep -q "$(gbk_user 深圳行情)" rovex.ini
check "restore: kept as an entry of its own" test -f rovexset.history/000002.entry
printf '; by hand\r\n' >>rovex.ini
ctl restore 2 2>"$work/err" >/dev/null
check "restore over a later change: exit 1" test $? -eq 1
check "restore over a later change: said" grep -q 'changed since entry 2' "$work/err"
ctl restore 2 --force >/dev/null
check "restore --force: exit 0" test $? -eq 0
check "restore --force: the bytes before entry 2" grep -q "$(gbk_user 上海行情)" rovex.ini

ctl set service.port=99999 2>"$work/err"
check "refused: exit 2" test $? -eq 2
check "refused: names the setting" grep -q 'service.port' "$work/err"

ctl --dir "$work/none" show 2>/dev/null
check "missing folder: exit 2" test $? -eq 2

ctl --dir "$dir/bin" set --dry-run 'proxy.mode=USB代理' >"$work/diff"
check "dry run: diff of the decoded text" grep -q '^+Enable = 3' "$work/diff"

cp -r "$sample" "$work/second"
out=$(cd "$work" && wine "$dir/bin/rovexctl.exe" --dir 转码机/bin --dir second/bin get network.socket | tr -d '\r')
check "relative folders, one after the other" test "$out" = "6001
6001"
out=$(cd "$work" && wine "$dir/bin/rovexctl.exe" --dir 转码机/bin --dir second/bin --json get network.socket)
check "several folders: one JSON document" python3 -c '
import json, sys
assert [d["values"]["network.socket"] for d in json.loads(sys.argv[1])] == ["6001", "6001"]' "$out"
printf '\xef\xbb\xbf{"network": {"socket": "6001"}}' | ctl apply - >"$work/out"
check "a document with a byte-order mark: exit 0" test $? -eq 0
check "a document with a byte-order mark: read" grep -q unchanged "$work/out"

ctl show --json >/dev/full 2>"$work/err"
check "output error: exit 1" test $? -eq 1
check "output error: said" grep -q 'standard output' "$work/err"

# A settings file past the size limit is refused, not read into memory.
cp rovex.ini "$work/rovex.keep"
truncate -s 70M rovex.ini
ctl get service.port >"$work/out" 2>"$work/err"
check "huge rovex.ini: exit 2" test $? -eq 2
check "huge rovex.ini: no value" test ! -s "$work/out"
cp "$work/rovex.keep" rovex.ini

# GBK's edge bytes: unassigned and user-defined codes, the euro byte, A1A1 and a 0x5C trail
# byte give the same text as on Linux; 0xFF stays bytes. Apply writes the very same bytes back.
edge="$work/edge"
cp -r "$sample" "$edge"
cd "$edge/bin"
# 815C last, its backslash doubled for sed.
LC_ALL=C sed -i "s/^USER = rovex/USER = x$(printf '\xa2\xab\xa6\xd9\xfe\x50\xaa\xa1\x80\xa1\xa1\x81\x5c\x5c')/" rovex.ini
LC_ALL=C sed -i "s/^User = proxyuser/User = a$(printf '\xff')/" rovex.ini
cp rovex.ini "$work/edge.ini"
wine "$dir/bin/rovexctl.exe" --dir . show --json | tr -d '\r' >"$work/edge.json"
check "edge bytes: show --json exit 0" test "${PIPESTATUS[0]}" -eq 0
shown=$(printf '"user": "x\xee\x9d\xa6\xee\x9e\x8d\xee\xa0\x95\xee\x80\x80\xe2\x82\xac\xe3\x80\x80\xe4\xb9\x97"')
check "edge bytes: private-use characters, euro, 0x5C trail" grep -qF "$shown" "$work/edge.json"
check "edge bytes: 0xFF as hex" grep -q '"hex": "61ff"' "$work/edge.json"
cp "$sample/bin/rovex.ini" rovex.ini
# Bytes that are no GBK text are kept where they stand, never typed anew.
LC_ALL=C sed -i "s/^User = proxyuser/User = a$(printf '\xff')/" rovex.ini
wine "$dir/bin/rovexctl.exe" --dir . apply - <"$work/edge.json" >/dev/null
check "edge bytes: apply exit 0" test $? -eq 0
check "edge bytes: apply writes the same bytes" cmp -s rovex.ini "$work/edge.ini"
if [ -n "${ROVEX_NATIVE_CTL:-}" ]; then
    cp "$work/edge.ini" rovex.ini
    "$ROVEX_NATIVE_CTL" --dir . show --json >"$work/edge-native.json"
    check "edge bytes: the same document as on Linux" cmp -s "$work/edge.json" "$work/edge-native.json"
else
    echo "edge bytes: not compared with Linux (ROVEX_NATIVE_CTL is not set)"
fi

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
