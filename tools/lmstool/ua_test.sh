#!/bin/sh
# The user-agent commands: a user's store, a letter with two recipients and
# two body parts, its listing, and arguments that are refused.
set -eu
tool=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
fail() { echo "lmstool ua test: $*" >&2; exit 1; }
printf 'Hej Ann!\r\n' > "$dir/greeting.txt"
printf 'r\344ksm\366rg\345s\r\n' > "$dir/menu.txt"
"$tool" ua-create "$dir" anna
"$tool" ua-list "$dir" anna | grep -q " OUTTRAY " || fail "system folders"
"$tool" ua-letter "$dir" anna --to /G=Ann/S=Andersson/C=SE/ --subject "Lunch i dag" \
    --to bo.berg@example.se --body "$dir/greeting.txt" --body "$dir/menu.txt" | grep -q "^refno 1$" ||
    fail "letter"
"$tool" ua-list "$dir" anna | grep -Eq "^ +3 OUTTRAY +1 " || fail "out-tray count"
"$tool" ua-list "$dir" anna outtray > "$dir/list.out"
cat > "$dir/list.want" <<'END'
refno 1 read
  Subject: Lunch i dag
  Status: 3502:1000 Not yet submitted
  Originator: anna
  To: Ann Andersson </G=Ann/S=Andersson/C=SE/>
  To: Bo Berg@example <bo.berg@example.se>
  Body 1: ia5 greeting.txt (10 bytes)
  Body 2: accented menu.txt (12 bytes)
END
diff "$dir/list.want" "$dir/list.out" || fail "listing"
"$tool" ua-list "$dir" anna 2 > "$dir/list.out"
[ ! -s "$dir/list.out" ] || fail "in-tray not empty"

# Refused arguments: a usage error (exit code 2) or a clear message of a
# failure (exit code 3), nothing created.
expect() {
    code=$1
    what=$2
    shift 2
    set +e
    "$@" > "$dir/err.out" 2>&1
    rc=$?
    set -e
    [ "$rc" -eq "$code" ] || fail "$what: exit code $rc"
    [ -s "$dir/err.out" ] || fail "$what: no message"
}
expect 2 "no user" "$tool" ua-create "$dir"
expect 2 "extra argument" "$tool" ua-create "$dir" anna more
expect 3 "store exists" "$tool" ua-create "$dir" anna
expect 3 "path as user" "$tool" ua-create "$dir" ../elsewhere
expect 3 "empty user" "$tool" ua-create "$dir" ""
expect 3 "user without ASCII letters" "$tool" ua-create "$dir" "$(printf '\345\344\366')"
expect 3 "device as user" "$tool" ua-create "$dir" Con
expect 3 "control character in user" "$tool" ua-create "$dir" "$(printf 'a\tb')"
expect 3 "bracket in user" "$tool" ua-create "$dir" "[x]"
expect 3 "user too long" "$tool" ua-create "$dir" abcdefghijabcdefghijabcdefghijabcdef
grep -q "not a user name" "$dir/err.out" || fail "refused user not named"
expect 2 "no recipient" "$tool" ua-letter "$dir" anna --subject x
expect 2 "no subject" "$tool" ua-letter "$dir" anna --to /S=X/
expect 2 "option without value" "$tool" ua-letter "$dir" anna --to /S=X/ --subject
expect 2 "unknown option" "$tool" ua-letter "$dir" anna --to /S=X/ --subject x --cc /S=Y/
expect 2 "unknown answer" "$tool" ua-letter "$dir" anna --to /S=X/ --subject x --ask rn,xx
expect 3 "missing body file" "$tool" ua-letter "$dir" anna --to /S=X/ --subject x --body "$dir/none.txt"
expect 3 "unknown user" "$tool" ua-list "$dir" bo
expect 3 "unknown folder" "$tool" ua-list "$dir" anna NOSUCH
expect 2 "unknown command" "$tool" ua-frobnicate "$dir" anna
grep -q "^usage:" "$dir/err.out" || fail "usage text"
[ ! -e "$dir/../elsewhere" ] || fail "store outside DIR"
"$tool" ua-list "$dir" anna outtray | grep -c "^refno" | grep -q "^1$" || fail "refused letter was stored"
expect 3 "user's store in a missing directory" "$tool" ua-create "$dir/no/such" bo
[ ! -e "$dir/no" ] || fail "directories made for a store in a missing directory"
# A letter that cannot be stored whole leaves nothing behind; a long subject
# that is stored reads back whole.
long=$(head -c 4000 /dev/zero | tr '\0' s)
expect 3 "subject past a header line" "$tool" ua-letter "$dir" anna --to /S=X/C=SE/ --subject "$long"
grep -q "3503:3 .* too long" "$dir/err.out" || fail "subject past a header line: text of the code"
"$tool" ua-list "$dir" anna outtray | grep -c "^refno" | grep -q "^1$" || fail "a failed letter left an entry"
"$tool" ua-verify "$dir" anna | grep -q "^0 problems$" || fail "a failed letter left something to find"
# A lost header file is found, repaired, and the store is clean again.
"$tool" ua-verify "$dir" anna | grep -q "^0 problems$" || fail "clean verify"
rm "$dir/anna/h-000000/hdr-01.hdr"
if "$tool" ua-verify "$dir" anna > "$dir/verify.out"; then fail "lost header not found"; fi
grep -q "^  refno 1: " "$dir/verify.out" && grep -q "^1 problem$" "$dir/verify.out" || fail "finding"
# The recipients lived in the header alone: the repair brings back the
# letter with its body parts and says that it lost them.
if "$tool" ua-verify "$dir" anna --repair > "$dir/repair.out"; then fail "letter without recipients repaired"; fi
grep -q "^  refno 1: parts lost with the header file: 2 recipients or body parts (event 8)$" "$dir/repair.out" &&
    grep -q "^2 problems, 1 repaired, 1 not repairable$" "$dir/repair.out" || fail "repair"
"$tool" ua-verify "$dir" anna | grep -q "^0 problems$" || fail "verify after repair"
"$tool" ua-list "$dir" anna outtray > "$dir/list.out"
grep -q "^  Body 1: ia5 (10 bytes)$" "$dir/list.out" && grep -q "^  Body 2: bilateral (12 bytes)$" "$dir/list.out" ||
    fail "body parts after repair"
"$tool" ua-body "$dir" anna 1 2 | cmp -s - "$dir/menu.txt" || fail "body part content after repair"
expect 2 "unknown verify option" "$tool" ua-verify "$dir" anna --compact
# The store rebuilt from its header files, open and with its database files gone.
"$tool" ua-list "$dir" anna outtray > "$dir/before.out"
"$tool" ua-regenerate "$dir" anna | grep -q "^1 header file read, 0 problems$" || fail "regenerate"
"$tool" ua-list "$dir" anna outtray | diff "$dir/before.out" - || fail "letter after regeneration"
rm "$dir/anna/lms.cnt" "$dir/anna/lms.dta" "$dir/anna/lms.inx"
expect 3 "store without database" "$tool" ua-list "$dir" anna
"$tool" ua-regenerate "$dir" anna | grep -q "^1 header file read, 0 problems$" || fail "regenerate closed store"
"$tool" ua-list "$dir" anna outtray | diff "$dir/before.out" - || fail "letter after rebuilding"
expect 3 "regenerate without store" "$tool" ua-regenerate "$dir" bo
# An emptied folder file: listed as damaged, found, and regeneration brings
# the out-tray back with its letter.
: > "$dir/anna/fld00003.fld"
if "$tool" ua-list "$dir" anna > "$dir/folders.out"; then fail "damaged folder listed as sound"; fi
grep -q "^     3 OUTTRAY  *damaged: 3501:118 " "$dir/folders.out" && grep -q " P7-LISTED " "$dir/folders.out" ||
    fail "folders past the damaged one"
if "$tool" ua-verify "$dir" anna > "$dir/verify.out"; then fail "emptied folder file not found"; fi
grep -q "^  folder 3: folder file missing or damaged: 3501:118 " "$dir/verify.out" || fail "folder finding"
"$tool" ua-regenerate "$dir" anna | grep -q "^1 header file read, 0 problems$" || fail "regenerate damaged folder"
"$tool" ua-list "$dir" anna outtray | diff "$dir/before.out" - || fail "out-tray after regeneration"
# An attachment is a bilaterally defined body part whose bytes come back
# unchanged; a submitted letter joins the send folder once.
head -c 3000 /dev/urandom > "$dir/data.bin"
"$tool" ua-letter "$dir" anna --to /S=X/C=SE/ --subject "Bilaga" --body "$dir/greeting.txt" \
    --attach "$dir/data.bin" | grep -q "^refno 2$" || fail "letter with attachment"
"$tool" ua-list "$dir" anna outtray | grep -q "^  Body 2: bilateral data.bin (3000 bytes)$" || fail "attachment listing"
"$tool" ua-body "$dir" anna 2 2 | cmp -s - "$dir/data.bin" || fail "attachment content"
"$tool" ua-body "$dir" anna 2 1 | cmp -s - "$dir/greeting.txt" || fail "text content"
"$tool" ua-submit "$dir" anna 2
"$tool" ua-list "$dir" anna send | grep -c "^refno" | grep -q "^1$" || fail "send folder"
"$tool" ua-submit "$dir" anna 2
expect 2 "submit without refno" "$tool" ua-submit "$dir" anna
expect 2 "submit of no number" "$tool" ua-submit "$dir" anna 2x
expect 3 "submit of no entry" "$tool" ua-submit "$dir" anna 99
expect 3 "no such body part" "$tool" ua-body "$dir" anna 2 3
expect 2 "body part 0" "$tool" ua-body "$dir" anna 2 0
"$tool" ua-list "$dir" anna send | grep -c "^refno" | grep -q "^1$" || fail "send folder after refusals"
"$tool" ua-file "$dir" anna 2 p7-fetch
"$tool" ua-list "$dir" anna p7-fetch | grep -q "^refno 2 " || fail "entry put in a folder"
expect 3 "file in no folder" "$tool" ua-file "$dir" anna 2 NOSUCH
expect 3 "file no entry" "$tool" ua-file "$dir" anna 99 p7-fetch
long=$(head -c 2000 /dev/zero | tr '\0' s)
"$tool" ua-letter "$dir" anna --to /S=X/C=SE/ --subject "$long" | grep -q "^refno 3$" || fail "long subject"
"$tool" ua-list "$dir" anna outtray | grep -qx "  Subject: $long" || fail "a long subject does not read back"
rm -rf "$dir"
echo "lmstool ua test: 1 passed, 0 failed"
