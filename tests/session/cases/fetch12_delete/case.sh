# Twelve letters to the user's own address, then one fetch of everything
# new with delete-after-fetch: twelve Fetched lines, twelve Deleted lines,
# and no message is left in the mailbox afterwards.
me=$SESSION_ADDRESS
: > dorn.cmd
for n in $(seq 1 12); do
  printf 'Brev nummer %d.\r\n' "$n" > "text$n.txt"
  printf '%s\r\n' \
    "LOCAL_ID = \"nr-$n\"" \
    "PRIMARY = \"$me\"" \
    "SUBJECT = \"Brev $n av 12\"" \
    "BODYPART = IA5TEXT text$n.txt" \
    "P7_RECIPIENT = \"$me\" ND" > "brev$n.msg"
  printf 'SUBMIT : brev%d.msg\r\n' "$n" >> dorn.cmd
done
printf '%s\r\n' 'FETCH : NEW DELETE in' 'LIST : DELIVERED_MESSAGE' >> dorn.cmd

store_start
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
check "12 Fetched lines" test "$(count_lines dorn.rsp Fetched)" -eq 12
check "12 Deleted lines" test "$(grep -c '^Deleted : [0-9]* 0 ' dorn.rsp)" -eq 12
for n in $(seq 1 12); do
  hdr=$(fetched_header dorn.rsp "$n")
  check "letter $n is fetched with its text" cmp -s "${hdr%hdr}001" "text$n.txt"
done
ops="bind$(printf ' submit%.0s' $(seq 12)) list$(printf ' fetch%.0s' $(seq 5)) delete"
ops="$ops$(printf ' fetch%.0s' $(seq 5)) delete fetch fetch delete list unbind"
p7_operations "$SESSION_PCAP" "$ops"
