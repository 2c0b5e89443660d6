# One message in the mailbox cannot be read (a body part longer than its
# content): it is written with what could be read and its Fetched line says
# so, the messages behind it are fetched and deleted, and it stays in the
# mailbox without being fetched again by the next session.
me=$SESSION_ADDRESS
: > dorn.cmd
for n in 1 2 3; do
  printf 'Brev %d.\r\n' "$n" > "text$n.txt"
  printf '%s\r\n' "LOCAL_ID = \"brev-$n\"" "PRIMARY = \"$me\"" "SUBJECT = \"Brev $n\"" \
    "BODYPART = IA5TEXT text$n.txt" "P7_RECIPIENT = \"$me\" ND" > "brev$n.msg"
  printf 'SUBMIT : brev%d.msg\r\n' "$n" >> dorn.cmd
done
printf '%s\r\n' 'FETCH : NEW DELETE in' >> dorn.cmd
printf '%s\r\n' 'FETCH : NEW DELETE in' 'LIST : PROCESSED in' > again.cmd

store_start --fault hostile-message=2
session_dorn dorn.cmd dorn.rsp anna
session_dorn again.cmd again.rsp anna
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
golden again.rsp again.rsp.golden
for n in 1 3; do
  hdr=$(fetched_header dorn.rsp "$n")
  check "message $n arrives whole" cmp -s "${hdr%hdr}001" "text$n.txt"
done
bad=$(sed -n 's/^Fetched : 2 0 ([^)]*) \(.*\.hdr\)\r$/\1/p' dorn.rsp | tr '\\' /)
check "the unreadable message is written with its entry number" grep -q '^MS_ENTRY_NO = 2' "$bad"
check "and a deleted-part file in place of its body" grep -q '^BODYPART = IA5TEXT ' "$bad"
