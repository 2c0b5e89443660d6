#!/usr/bin/env bash
# x400codec from the command line: a value file to BER and back, and the
# exit codes of bad calls and bad input.
set -uo pipefail
tool=$1
work=$2
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat > "$work/value.txt" <<'VALUE'
-- an O/R name and a string
SEQUENCE {
  ORNAME "G=Anna;S=Berg;C=SE"
  [2] { IA5String "pw" }
}
VALUE
"$tool" encode "$work/value.txt" "$work/value.ber" || fail "encode"
expected="3023601b30196104130253456203130120a50c80044265726781044" 
expected+="16e6e61a20416027077"
[ "$(od -An -tx1 "$work/value.ber" | tr -d ' \n')" = "$expected" ] || fail "encoded bytes"
"$tool" decode "$work/value.ber" "$work/back.txt" || fail "decode"
grep -q -- '-- G=Anna;S=Berg;A= ;C=SE' "$work/back.txt" || fail "O/R name comment"
"$tool" encode "$work/back.txt" "$work/again.ber" || fail "encode of the decoded text"
cmp -s "$work/value.ber" "$work/again.ber" || fail "decoded text encodes to other bytes"
"$tool" decode "$work/value.ber" | grep -q 'IA5String "pw"' || fail "decode to standard output"
# In a bind argument the password is masked.
printf 'SET { ORNAME "C=SE" [2] { IA5String "pw" } }' > "$work/bind.txt"
"$tool" encode "$work/bind.txt" "$work/bind.ber" || fail "encode of a bind argument"
out=$("$tool" decode "$work/bind.ber")
echo "$out" | grep -q 'IA5String "\*\*"  -- masked' || fail "password not masked: $out"
echo "$out" | grep -q '"pw"' && fail "password shown: $out"

"$tool" >/dev/null 2>&1; [ $? = 2 ] || fail "no arguments: exit 2"
"$tool" frob a b >/dev/null 2>&1; [ $? = 2 ] || fail "unknown mode: exit 2"
"$tool" decode "$work/missing.ber" >/dev/null 2>&1; [ $? = 1 ] || fail "missing file: exit 1"
printf '\x30\x05\x02' > "$work/broken.ber"
msg=$("$tool" decode "$work/broken.ber" 2>&1 >/dev/null); [ $? = 1 ] || fail "broken BER: exit 1"
echo "$msg" | grep -q 'error 230' || fail "broken BER names error 230: $msg"
printf 'SET {\n  INTEGER x\n}\n' > "$work/bad.txt"
msg=$("$tool" encode "$work/bad.txt" "$work/bad.ber" 2>&1); [ $? = 1 ] || fail "bad value text: exit 1"
echo "$msg" | grep -q 'line 2' || fail "bad value text names its line: $msg"

[ $failures = 0 ] || exit 1
echo "x400codec behaves"
