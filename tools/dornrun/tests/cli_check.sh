#!/bin/sh
# dornrun's command line as a person meets it: the usage, named bad options
# and operations, arguments that cannot be used, and no password at all.
set -u
tool=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/store"
fail() { echo "dornrun cli check: $*" >&2; exit 1; }
# expect CODE PATTERN ARGS...: the exit code, and the pattern in standard error.
expect() {
    code=$1
    pattern=$2
    shift 2
    "$tool" "$@" < /dev/null > "$dir/out" 2> "$dir/err"
    rc=$?
    [ "$rc" -eq "$code" ] || fail "$*: exit code $rc, not $code"
    grep -q -- "$pattern" "$dir/err" || fail "$*: no \"$pattern\" in: $(cat "$dir/err")"
}
expect 1 "^usage: dornrun " 
"$tool" --help > "$dir/out" 2>&1 || fail "--help: exit code $?"
grep -q "^Exit codes: " "$dir/out" || fail "--help: no exit codes"
expect 1 "^dornrun: unknown option -bogus$" -bogus "$dir/store" anna
expect 1 "^dornrun: -log needs a value$" "$dir/store" anna -log
expect 1 "^dornrun: unknown operation frob " "$dir/store" anna send frob
expect 1 "^dornrun: -params $dir/none.ini: no such file$" -params "$dir/none.ini" "$dir/store" anna send
expect 1 "^dornrun: -log $dir/no/such.log: " -log "$dir/no/such.log" "$dir/store" anna send
expect 2 "^dornrun: warning: no operations given" "$dir/store" anna
expect 2 "^dornrun: no password was given" "$dir/store" anna send
[ ! -e "$dir/store/pending.flg" ] || fail "a session was prepared"
rm -rf "$dir"
echo "dornrun cli check: passed"
