#!/usr/bin/env bash
# The rovex.transcoder Ansible collection, run by ansible-playbook on localhost.
# It works on copies of the sample transcoder directory. Usage: ctl-ansible-test.sh rovexctl
# sample-dir contrib-ansible-dir. Fails (never skips) when ansible-core is missing.
set -uo pipefail
program=$(realpath "$1")
sample=$(cd "$2" && pwd)
contrib=$(cd "$3" && pwd)
plays=$(cd "$(dirname "$0")/ansible" && pwd)
for tool in ansible-playbook ansible-doc; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAILED: $tool not found; scripts/deps.sh installs ansible-core" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# rovexctl on PATH, where the modules look by default; Ansible's own files in the scratch folder;
# the modules run with Debian's python3.
export PATH="$(dirname "$program"):$PATH"
export HOME="$work/home" ANSIBLE_LOCAL_TEMP="$work/tmp" ANSIBLE_REMOTE_TEMP="$work/tmp"
export ANSIBLE_COLLECTIONS_PATH="$contrib" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
mkdir -p "$HOME"
cat >inventory <<INVENTORY
[transcoders]
localhost ansible_connection=local ansible_python_interpreter=/usr/bin/python3
INVENTORY

failures=0
passed=0
check() { # name, condition...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        return 0
    fi
    echo "FAILED: $name" >&2
    failures=$((failures + 1))
    return 1
}

copy() { cp -r "$sample" "$work/$1"; }
# Every file's bytes and time stamp (the save lock's file holds only the last writer's id).
state() {
    (cd "$work/$1" && find . -type f ! -name rovexset.lock -printf '%p %T@\n' | sort &&
        find . -type f ! -name rovexset.lock -exec sha256sum {} + | sort)
}
# ansible-playbook PLAY DIR [OPTIONS...] > $work/out, as a fleet's job runs it when something
# fails (-vvv, --diff); every output is kept in $work/all as well. Its exit code.
play() {
    local playbook=$1 dir=$2 code
    shift 2
    ansible-playbook -i inventory "$playbook" -e "rovex_dir=$work/$dir/bin" \
        -e "rovexctl_path=$program" -vvv --diff "$@" >"$work/out" 2>&1
    code=$?
    cat "$work/out" >>"$work/all"
    return $code
}
recap() { # changed failed: the play recap's counts for localhost
    grep -Eq "^localhost +: ok=[0-9]+ +changed=$1 +unreachable=0 +failed=$2 " "$work/out"
}
has() { grep -qF -- "$1" "$work/out"; }
show() { # what failed shows its output
    sed 's/^/    /' "$work/out" >&2
}

for module in rovex_settings rovex_info; do
    ansible-doc "rovex.transcoder.$module" >"$work/out" 2>&1
    check "ansible-doc $module: exit 0" test $? -eq 0
    check "ansible-doc $module: options, examples, return values" \
        grep -q "OPTIONS.*EXAMPLES.*RETURN VALUES" <(tr '\n' ' ' <"$work/out")
done

example="$contrib/examples/transcoders.yml"
copy t1
play "$example" t1 --diff
check "first run: exit 0" test $? -eq 0 || show
check "first run: changed" recap 1 0 || show
check "--diff: the decoded text before and after" has "-PORT = 7709"
check "--diff: the new value" has "+PORT = 7710"
check "--diff: a GBK text decoded" has "+USER = 上海行情"
check "first run: the port written" test "$(rovexctl --dir t1/bin get service.port)" = 7710
written=$(state t1)
play "$example" t1
check "second run: exit 0" test $? -eq 0 || show
check "second run: changed=0" recap 0 0 || show
check "second run: no file touched" test "$(state t1)" = "$written"

copy t2
before=$(state t2)
play "$example" t2 --check --diff
check "check mode: exit 0" test $? -eq 0 || show
check "check mode: reports what would change" recap 1 0 || show
check "check mode: the diff" has "+PORT = 7710"
check "check mode: nothing written" test "$(state t2)" = "$before"

play "$plays/refused.yml" t2
check "refused value: the task fails" test $? -ne 0
check "refused value: failed" recap 0 1 || show
check "refused value: rovexctl's message" has "\"msg\": \"$work/t2/bin: service.port: "
check "refused value: the range named" has "应为1到65535之间的整数"
check "refused value: said so" has "t2/bin: nothing written"
check "refused value: nothing written" test "$(state t2)" = "$before"

# Files written by hand, in a layout of their own: the values already there change nothing.
copy t3
sed -i 's/^PORT = 7709/PORT=9000/' t3/bin/rovex.ini
printf '\r\n[Extra]\r\nKept = yes\r\n' >>t3/syscfg/cfg/l2.ini
for dir in t1 t2 t3; do
    before=$(state $dir)
    play "$plays/roundtrip.yml" $dir
    check "round trip ($dir): exit 0" test $? -eq 0 || show
    check "round trip ($dir): changed=0, passwords masked" recap 0 0 || show
    check "round trip ($dir): no file touched" test "$(state $dir)" = "$before"
done

# Passwords: masked by rovex_info, the masked document given back writes nothing, a real one
# beside it changes that key alone, one whose text is a file's name leaves the result as it is,
# the passwords asked for by name come back (under no_log).
copy t6
before=$(state t6)
play "$plays/passwords.yml" t6
check "passwords: exit 0" test $? -eq 0 || show
check "passwords: two changes, the refusals ignored" recap 2 0 || show
check "passwords: the diff shows the password's line masked" has "+PSW = ********"
for file in bin/netdrv.ini bin/drv/l2drv.ini syscfg/cfg/l2.ini; do
    check "passwords: $file byte for byte" cmp -s "$sample/$file" "t6/$file"
done
check "passwords: rovex.ini with those two passwords changed" cmp -s t6/bin/rovex.ini \
    <(sed 's/^PSW = sh1pass\r$/PSW = S3cretPw2\r/; s/^PSW = sz1pass\r$/PSW = rovex.ini\r/' \
        "$sample/bin/rovex.ini")

# The line a module writes to the managed host's log (syslog, the journal): the settings with
# the password given masked.
copy t7
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$plays/logged.py" "$contrib" \
    "{\"dir\": \"$work/t7/bin\", \"settings\": {\"level1\": {\"sh\": {\"password\": \"LogPw8\"}}}}" \
    >"$work/out" 2>&1
check "log: the invocation logged" has "Invoked with" || show
check "log: the password masked" has "'password': '********'" || show
cat "$work/out" >>"$work/all"

copy t4
play "$plays/backup.yml" t4
check "backup: exit 0" test $? -eq 0 || show
check "backup: nothing failed" recap 2 0 || show

# A lock file that is a folder: the task fails and writes nothing, unless no_lock is set.
copy t5
mkdir t5/bin/rovexset.lock
before=$(state t5)
play "$plays/nolock.yml" t5
check "lock a folder: the task fails" test $? -ne 0
check "lock a folder: failed" recap 0 1 || show
check "lock a folder: rovexctl's message" has "the save lock cannot be taken"
check "lock a folder: nothing written" test "$(state t5)" = "$before"
play "$plays/nolock.yml" t5 -e no_lock=true
check "no_lock: exit 0" test $? -eq 0 || show
check "no_lock: changed" recap 1 0 || show
check "no_lock: the port written" test "$(rovexctl --dir t5/bin get service.port)" = 7711

# Any JSON reader takes the output for several directories: here Python's.
rovexctl --dir t1/bin --dir t2/bin --json diff >"$work/diff.json"
check "diff of two directories: exit 4" test $? -eq 4
check "diff --json: one document for Python's json.load" python3 -c '
import json, sys
doc = json.load(open(sys.argv[1]))
assert [d["differs"] for d in doc] == [False, True], doc
assert doc[1]["differences"]["service.port"] == {"reference": "7710", "value": "7709"}, doc
' "$work/diff.json"

# Every play ran with -vvv and --diff: no password reached the output, neither the samples' nor
# one a play gave (the password asked for by name is under no_log).
for password in sh1pass sz1pass proxypass l2pass szl2pass S3cretPw2 'Refused;Pw4' EarlyPw5 \
    Misspelt6 NoDirPw3 LogPw8; do
    check "no password in the output: $password" test -z "$(grep -F -- "$password" "$work/all")" ||
        grep -nF -- "$password" "$work/all" | head -5 >&2
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
