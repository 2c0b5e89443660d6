#!/bin/sh
# A session with lmstool on a fresh store: create, inspect, damage, verify, repair.
set -eu
tool=$1
dir=$2
rm -rf "$dir"
fail() { echo "lmstool test: $*" >&2; exit 1; }
"$tool" create "$dir"
[ "$(wc -c < "$dir/lms.cnt")" -eq 92 ] || fail "lms.cnt size"
"$tool" info "$dir" -a | grep -q "Checksum            : 460" || fail "info checksum"
"$tool" folders "$dir" | grep -q "DELETED" || fail "folders"
"$tool" dump "$dir" | grep -q "^LMS attributes:" || fail "dump"
"$tool" verify "$dir" | grep -q "^0 problems" || fail "clean verify"
# Wrong counters: the data header says 5 entries.
printf '\000\000\000\005' | dd of="$dir/lms.dta" bs=1 seek=24 conv=notrunc 2>/dev/null
if "$tool" verify "$dir" > "$dir.out"; then fail "damage not found"; fi
grep -q "total entries differ (counted, stored): 0 5" "$dir.out" || fail "event text"
"$tool" verify "$dir" --repair | grep -q "1 problem repaired" || fail "repair"
"$tool" verify "$dir" | grep -q "^0 problems" || fail "verify after repair"
"$tool" create "$dir" 2>/dev/null && fail "create over a store"
"$tool" open "$dir/missing" 2>&1 | grep -q "^lmstool: open: 3501:13 There is no message store in " ||
    fail "missing store, with the catalogue's text"
# A store is made in a directory that exists: a mistyped path grows no tree.
set +e
"$tool" create "$dir/no/such/store" 2> "$dir.out"
rc=$?
set -e
[ "$rc" -eq 3 ] && [ ! -e "$dir/no" ] && grep -q "no directory" "$dir.out" || fail "create in a missing directory"
"$tool" --help | grep -q "^Exit codes: " || fail "--help on standard output"
set +e
"$tool" verify "$dir" --compct 2> "$dir.out"
rc=$?
set -e
[ "$rc" -eq 2 ] && grep -q "^lmstool: not an option of verify: --compct$" "$dir.out" || fail "bad option named"
"$tool" entries "$dir" 0 | grep -q "refno" || fail "entries"
rm -rf "$dir" "$dir.out"
echo "lmstool test: 1 passed, 0 failed"
