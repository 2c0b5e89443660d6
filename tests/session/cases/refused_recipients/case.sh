# A letter to two recipients, answered with recipient-improperly-specified
# naming the second: the Submitted line carries the status and the name of
# the refused-recipients file, which names Bo alone; the session goes on.
me=$SESSION_ADDRESS
bo='G=Bo;S=Ek;O=Telbrix;P=TBX;A= ;C=SE'
printf 'Hej!\r\n' > text.txt
printf '%s\r\n' \
  'LOCAL_ID = "tva-1"' \
  "PRIMARY = \"$me\"" \
  "PRIMARY = \"$bo\"" \
  'SUBJECT = "Till tva"' \
  'BODYPART = IA5TEXT text.txt' \
  "P7_RECIPIENT = \"$me\" ND" \
  "P7_RECIPIENT = \"$bo\" ND" > tva.msg
printf '%s\r\n' 'SUBMIT : tva.msg' 'LIST : NEW' > dorn.cmd

store_start --fault operation-error=1:3:2
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "a refused submission leaves exit code 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
refused=$(sed -n 's/^Submitted : "tva-1" [0-9]* ([^)]*) \(.*\.hdr\)\r$/\1/p' dorn.rsp | tr '\\' /)
check "the Submitted line names the refused-recipients file" test -n "$refused"
if [ -n "$refused" ]; then golden "$refused" refused.hdr.golden; fi
check "nothing was delivered" test -z "$(grep -E ': [1-9][0-9]* entries' net.out)"

# tshark has no decoder of the submission errors in the submission
# context: the error is checked apart, as BER, and every other frame in
# full.
p7_operations "$SESSION_PCAP" "bind submit list unbind" "!(ros.returnError_element && ros.errcode == 3)"
error=$(ts "$SESSION_PCAP" -Y 'ros.returnError_element && ros.errcode == 3' -V)
check "the capture holds the recipient error" test -n "$error"
check "the error names Bo" grep -q '(Ek)' <<< "$error"
check "the error does not name Anna" test -z "$(grep '(Berg)' <<< "$error" || true)"
check "the error frame is not malformed" test -z "$(grep -i 'malformed' <<< "$error" || true)"
