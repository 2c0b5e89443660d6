# A message of 4 MiB (a bilaterally defined part of random octets) is sent
# and fetched through the whole stack. The first fetch is answered with the
# message's result and one member too many after its content: it is
# refused with the fetch's error line and leaves no message file behind.
# The second fetch brings the part back byte for byte. The spill files that
# held the long TSDUs on their way up are gone when the session ends, and a
# spill file that a run ended by force left behind is removed by the next.
me=$SESSION_ADDRESS
head -c 4194304 /dev/urandom > big.bin
printf '%s\r\n' 'LOCAL_ID = "stor"' "PRIMARY = \"$me\"" 'SUBJECT = "Stort"' \
  'BODYPART = BILATERALLY_DEFINED big.bin' "P7_RECIPIENT = \"$me\" ND" > big.msg
printf '%s\r\n' 'SUBMIT : big.msg' 'FETCH : 1 bad' 'FETCH : 1 in' > dorn.cmd
mkdir bad
printf 'left by a killed run' > '~tsdu07.tmp'
spills() { find . -maxdepth 1 -name '~tsdu*' | wc -l; }

store_start --fault malformed-answer=2:trailing-member
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "the session exits with 1, as one in which a fetch failed (got $SESSION_RC)" \
  test "$SESSION_RC" -eq 1
golden dorn.rsp dorn.rsp.golden
check "the refused fetch left no file" test -z "$(ls -A bad)"
hdr=$(fetched_header dorn.rsp 1)
check "the message's header file is named" test -n "$hdr"
check "the message's part comes back byte for byte" cmp -s "${hdr%hdr}001" big.bin
check "no spill file is left (found $(spills))" test "$(spills)" -eq 0
