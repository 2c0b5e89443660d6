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
  Status: 3502:1000
  Originator: anna
  To: Ann Andersson </G=Ann/S=Andersson/C=SE/>
  To: Bo Berg@example <bo.berg@example.se>
  Body 1: ia5 greeting.txt (10 bytes)
  Body 2: accented menu.txt (12 bytes)
END
diff "$dir/list.want" "$dir/list.out" || fail "listing"
"$tool" ua-list "$dir" anna 2 > "$dir/list.out"
[ ! -s "$dir/list.out" ] || fail "in-tray not empty"

# Refused arguments: a usage error or a clear message, exit code 2, nothing created.
expect2() {
    what=$1
    shift
    set +e
    "$@" > "$dir/err.out" 2>&1
    rc=$?
    set -e
    [ "$rc" -eq 2 ] || fail "$what: exit code $rc"
    [ -s "$dir/err.out" ] || fail "$what: no message"
}
expect2 "no user" "$tool" ua-create "$dir"
expect2 "extra argument" "$tool" ua-create "$dir" anna more
expect2 "store exists" "$tool" ua-create "$dir" anna
expect2 "path as user" "$tool" ua-create "$dir" ../elsewhere
expect2 "empty user" "$tool" ua-create "$dir" ""
expect2 "user without ASCII letters" "$tool" ua-create "$dir" "$(printf '\345\344\366')"
expect2 "device as user" "$tool" ua-create "$dir" Con
expect2 "control character in user" "$tool" ua-create "$dir" "$(printf 'a\tb')"
expect2 "bracket in user" "$tool" ua-create "$dir" "[x]"
expect2 "user too long" "$tool" ua-create "$dir" abcdefghijabcdefghijabcdefghijabcdef
grep -q "not a user name" "$dir/err.out" || fail "refused user not named"
expect2 "no recipient" "$tool" ua-letter "$dir" anna --subject x
expect2 "no subject" "$tool" ua-letter "$dir" anna --to /S=X/
expect2 "option without value" "$tool" ua-letter "$dir" anna --to /S=X/ --subject
expect2 "unknown option" "$tool" ua-letter "$dir" anna --to /S=X/ --subject x --cc /S=Y/
expect2 "unknown answer" "$tool" ua-letter "$dir" anna --to /S=X/ --subject x --ask rn,xx
expect2 "missing body file" "$tool" ua-letter "$dir" anna --to /S=X/ --subject x --body "$dir/none.txt"
expect2 "unknown user" "$tool" ua-list "$dir" bo
expect2 "unknown folder" "$tool" ua-list "$dir" anna NOSUCH
expect2 "unknown command" "$tool" ua-frobnicate "$dir" anna
grep -q "^usage:" "$dir/err.out" || fail "usage text"
[ ! -e "$dir/../elsewhere" ] || fail "store outside DIR"
"$tool" ua-list "$dir" anna outtray | grep -c "^refno" | grep -q "^1$" || fail "refused letter was stored"
# A lost header file is found, repaired, and the store is clean again.
"$tool" ua-verify "$dir" anna | grep -q "^0 problems$" || fail "clean verify"
rm "$dir/anna/h-000000/hdr-01.hdr"
if "$tool" ua-verify "$dir" anna > "$dir/verify.out"; then fail "lost header not found"; fi
grep -q "^  refno 1: " "$dir/verify.out" && grep -q "^1 problem$" "$dir/verify.out" || fail "finding"
"$tool" ua-verify "$dir" anna --repair | grep -q "^1 problem repaired$" || fail "repair"
"$tool" ua-verify "$dir" anna | grep -q "^0 problems$" || fail "verify after repair"
expect2 "unknown verify option" "$tool" ua-verify "$dir" anna --compact
# The store rebuilt from its header files, open and with its database files gone.
"$tool" ua-list "$dir" anna outtray > "$dir/before.out"
"$tool" ua-regenerate "$dir" anna | grep -q "^1 header file read, 0 problems$" || fail "regenerate"
"$tool" ua-list "$dir" anna outtray | diff "$dir/before.out" - || fail "letter after regeneration"
rm "$dir/anna/lms.cnt" "$dir/anna/lms.dta" "$dir/anna/lms.inx"
expect2 "store without database" "$tool" ua-list "$dir" anna
"$tool" ua-regenerate "$dir" anna | grep -q "^1 header file read, 0 problems$" || fail "regenerate closed store"
"$tool" ua-list "$dir" anna outtray | diff "$dir/before.out" - || fail "letter after rebuilding"
expect2 "regenerate without store" "$tool" ua-regenerate "$dir" bo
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
expect2 "submit without refno" "$tool" ua-submit "$dir" anna
expect2 "submit of no number" "$tool" ua-submit "$dir" anna 2x
expect2 "submit of no entry" "$tool" ua-submit "$dir" anna 99
expect2 "no such body part" "$tool" ua-body "$dir" anna 2 3
expect2 "body part 0" "$tool" ua-body "$dir" anna 2 0
"$tool" ua-list "$dir" anna send | grep -c "^refno" | grep -q "^1$" || fail "send folder after refusals"
"$tool" ua-file "$dir" anna 2 p7-fetch
"$tool" ua-list "$dir" anna p7-fetch | grep -q "^refno 2 " || fail "entry put in a folder"
expect2 "file in no folder" "$tool" ua-file "$dir" anna 2 NOSUCH
expect2 "file no entry" "$tool" ua-file "$dir" anna 99 p7-fetch
rm -rf "$dir"
echo "lmstool ua test: 1 passed, 0 failed"
