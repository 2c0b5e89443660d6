# The store aborts the association in place of the fourth fetch's result,
# with delete-after-fetch in batches of two: the response file says so, the
# three messages fetched before are whole, and only what was fetched and
# its batch completed is deleted.
me=$SESSION_ADDRESS
: > submit.cmd
for n in $(seq 1 6); do
  for line in $(seq 1 $((40 * n))); do printf 'Rad %d av brev %d.\r\n' "$line" "$n"; done > "text$n.txt"
  printf '%s\r\n' \
    "LOCAL_ID = \"avbrott-$n\"" \
    "PRIMARY = \"$me\"" \
    "SUBJECT = \"Brev $n\"" \
    "BODYPART = IA5TEXT text$n.txt" \
    "P7_RECIPIENT = \"$me\" ND" > "brev$n.msg"
  printf 'SUBMIT : brev%d.msg\r\n' "$n" >> submit.cmd
done
printf '%s\r\n' 'FETCH : NEW DELETE in' 'LIST : NEW' > fetch.cmd
printf '%s\r\n' 'LIST : DELIVERED_MESSAGE' > list.cmd
session_profile Max_Fetch=2

store_start --fault fetch-abort=4
session_dorn submit.cmd submit.rsp anna
check "the letters are submitted (exit code $SESSION_RC)" test "$SESSION_RC" -eq 0
check "6 Submitted lines" test "$(grep -c '^Submitted : "avbrott-[1-6]" 0 ' submit.rsp)" -eq 6
session_dorn fetch.cmd fetch.rsp anna
check "the aborted session exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
golden fetch.rsp fetch.rsp.golden
for n in 1 2 3; do
  hdr=$(fetched_header fetch.rsp "$n")
  check "message $n is fetched whole" cmp -s "${hdr%hdr}001" "text$n.txt"
done
session_dorn list.cmd list.rsp anna
check "the store is reached again (exit code $SESSION_RC)" test "$SESSION_RC" -eq 0
golden list.rsp list.rsp.golden
store_stop
p7_operations "$SESSION_PCAP" "bind$(printf ' submit%.0s' $(seq 6)) unbind bind list fetch fetch delete fetch fetch bind list unbind"
