# A letter to the user's own address with two body parts, asking for a
# receipt and a delivery report: it is submitted, listed and fetched with
# its body parts; the receipt that dorn sends on fetching comes back and
# is fetched as well.
me=$SESSION_ADDRESS
printf '%s\r\n' \
  'LOCAL_ID = "brev-1"' \
  "PRIMARY = \"$me\" RN" \
  "SUBJECT = \"$(printf 'Tv\xe5 delar')\"" \
  'IMPORTANCE = HIGH' \
  'BODYPART = IA5TEXT del1.txt' \
  'BODYPART = BILATERALLY_DEFINED del2.bin' \
  "P7_RECIPIENT = \"$me\" DN" > brev1.msg
printf '%s\r\n' \
  'SUBMIT : brev1.msg' \
  'LIST : NEW in' \
  'FETCH : NEW LISTED in' \
  'FETCH : IPN in' > dorn.cmd

store_start
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden

# The fetched letter: its header file and its body parts as they were sent.
fetched=$(fetched_header dorn.rsp 1)
check "the letter's header file is named" test -n "$fetched"
if [ -n "$fetched" ]; then
  golden "$fetched" letter.hdr.golden
  check "the text body part is the text sent" cmp -s "${fetched%hdr}001" del1.txt
  check "the binary body part is the octets sent" cmp -s "${fetched%hdr}002" del2.bin
fi
check "the session is in the capture" test -s "$SESSION_PCAP"
p7_operations "$SESSION_PCAP" "bind submit list list fetch submit fetch list fetch unbind"
