# WAITANDFETCH with nothing arriving lists every second until its three
# seconds are up, then "Fetched : NONE"; the next command is read only then.
# A LOGON line in the middle releases the association and binds as the
# other user, whose WAITANDFETCH finds the letter sent to him and fetches it.
bo='G=Bo;S=Ek;O=Telbrix;P=TBX;A= ;C=SE'
session_add_user bo Losen2 bo-ms-2 "$bo" SE
printf 'Hej Bo.\r\n' > text.txt
printf '%s\r\n' 'LOCAL_ID = "till-bo"' "PRIMARY = \"$bo\"" 'SUBJECT = "Till Bo"' \
  'BODYPART = IA5TEXT text.txt' "P7_RECIPIENT = \"$bo\" ND" > bo.msg
printf '%s\r\n' \
  'WAITANDFETCH : NEW POLL = 1 , 3 in' \
  'SUBMIT : bo.msg' \
  'LOGON : bo Losen2' \
  'WAITANDFETCH : NEW POLL = 1 , 30 DELETE in' > dorn.cmd

store_start
start=$(date +%s)
session_dorn dorn.cmd dorn.rsp anna
took=$(( $(date +%s) - start ))
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
check "the first WAITANDFETCH waited its three seconds (session took ${took} s)" test "$took" -ge 3
check "the second one did not wait its thirty (session took ${took} s)" test "$took" -lt 30
hdr=$(fetched_header dorn.rsp 1)
check "Bo's letter arrives whole" cmp -s "${hdr%hdr}001" text.txt
check "Bo's password is in no file that the run writes" test -z "$(grep -rlaF -e Losen2 -e bo-ms-2 --exclude=store-users.txt --exclude=dorn.cmd "$SESSION_WORK")"
# The polls list as often as time allows: one "list" stands for each run of them.
got=$(wire_operations "$SESSION_PCAP" | sed -E 's/list( list)+/list/g')
check "the operations are bind list submit unbind bind list fetch delete unbind (got [$got])" \
  test "$got" = "bind list submit unbind bind list fetch delete unbind"
p7_operations "$SESSION_PCAP" "$(wire_operations "$SESSION_PCAP")"
