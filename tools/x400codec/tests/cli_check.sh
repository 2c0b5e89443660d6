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
"$tool" --help | grep -q '^Exit codes: ' || fail "--help on standard output"
msg=$("$tool" frob a b 2>&1); echo "$msg" | grep -q 'unknown mode frob' || fail "unknown mode named: $msg"
"$tool" frob a b >/dev/null 2>&1; [ $? = 2 ] || fail "unknown mode: exit 2"
"$tool" decode "$work/missing.ber" >/dev/null 2>&1; [ $? = 1 ] || fail "missing file: exit 1"
printf '\x30\x05\x02' > "$work/broken.ber"
msg=$("$tool" decode "$work/broken.ber" 2>&1 >/dev/null); [ $? = 1 ] || fail "broken BER: exit 1"
echo "$msg" | grep -q 'error 230' || fail "broken BER names error 230: $msg"
printf 'SET {\n  INTEGER x\n}\n' > "$work/bad.txt"
msg=$("$tool" encode "$work/bad.txt" "$work/bad.ber" 2>&1); [ $? = 1 ] || fail "bad value text: exit 1"
echo "$msg" | grep -q 'line 2' || fail "bad value text names its line: $msg"

# Every value the notation writes is encoded, or refused with its line.
for v in 2147483648 9223372036854775807 -9223372036854775808 -129 128; do
  echo "INTEGER $v" > "$work/int.txt"
  "$tool" encode "$work/int.txt" "$work/int.ber" || fail "INTEGER $v refused"
  [ "$("$tool" decode "$work/int.ber")" = "INTEGER $v" ] || fail "INTEGER $v does not come back"
done
echo "INTEGER 9223372036854775808" > "$work/int.txt"
msg=$("$tool" encode "$work/int.txt" "$work/int.ber" 2>&1); [ $? = 1 ] || fail "INTEGER past 64 bits: exit 1"
echo "$msg" | grep -q 'line 1: .* lies outside' || fail "INTEGER past 64 bits named: $msg"
# One nesting limit for both directions, with a clear error past it.
nest() { python3 -c "import sys; n=int(sys.argv[1]); print('SET { ' * n + 'NULL' + ' }' * n)" "$1"; }
nest 48 > "$work/nest.txt"
"$tool" encode "$work/nest.txt" "$work/nest.ber" && "$tool" decode "$work/nest.ber" > /dev/null || fail "48 levels"
for n in 49 20000; do
  nest $n > "$work/nest.txt"
  msg=$("$tool" encode "$work/nest.txt" "$work/nest.ber" 2>&1); [ $? = 1 ] || fail "$n levels: exit 1"
  echo "$msg" | grep -q 'nested deeper than 48 levels' || fail "$n levels named: $msg"
done
python3 -c "
import sys
n = 49
inner = bytes([5, 0])
for _ in range(n): inner = bytes([0x31, len(inner)]) + inner if len(inner) < 128 else bytes([0x31, 0x81, len(inner)]) + inner
open(sys.argv[1], 'wb').write(inner)" "$work/deep.ber"
msg=$("$tool" decode "$work/deep.ber" 2>&1); [ $? = 1 ] || fail "decode of 49 levels: exit 1"
echo "$msg" | grep -q 'nested deeper than 48 levels' || fail "decode of 49 levels named: $msg"
# Input that is no sound BER: exit 1, the offset and what is wrong.
mkdir -p "$work/dir"
msg=$("$tool" decode "$work/dir" 2>&1); [ $? = 1 ] && echo "$msg" | grep -q 'is a directory' || fail "directory: $msg"
: > "$work/empty.ber"
msg=$("$tool" decode "$work/empty.ber" 2>&1); [ $? = 1 ] && echo "$msg" | grep -q 'empty' || fail "empty file: $msg"
while read -r hex expected; do
  printf "$(echo "$hex" | sed 's/../\\x&/g')" > "$work/bad.ber"
  msg=$("$tool" decode "$work/bad.ber" 2>&1); rc=$?
  [ $rc = 1 ] || fail "$hex: exit $rc"
  echo "$msg" | grep -q -- "$expected" || fail "$hex: \"$expected\" not in: $msg"
done <<'CASES'
01020000 offset 2: a BOOLEAN has 1 contents octet, not 2
02020005 offset 2: an INTEGER in more octets than its value needs
0200 offset 2: an INTEGER without contents octets
050100 offset 2: a NULL with 1 contents octets
06028001 offset 2: an arc of an OID begins with a padding octet 80
060181 offset 2: the last arc of an OID is not complete
030108 offset 2: a BITSTRING with 8 unused bits
2203020100 offset 0: a constructed INTEGER
3005020100 offset 0: the length of an element
CASES

[ $failures = 0 ] || exit 1
echo "x400codec behaves"
