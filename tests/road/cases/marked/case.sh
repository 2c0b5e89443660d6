# Listing first, then fetching and deleting what the user marked: a session
# lists two letters into P7-LISTED; the user marks one for fetching and the
# other for deleting; the next session writes a FETCH line by sequence
# number and a DELETE line, dorn carries them out, and the resume files the
# fetched letter over its listed entry and empties both folders. The listed
# entry of the deleted letter stays where listing put it.
. "$ROAD_LIB"
printf 'Text.\r\n' > text.txt
check "the store is made" road_store
for n in 1 2; do
  road_letter "Listat brev $n" --body "$SESSION_WORK/text.txt" --ask nd && road_submit "$ROAD_REFNO" ||
    check "letter $n is sent" false
done
store_start
road_session send list
check "the letters are sent and listed (dornrun: $ROAD_RC)" test "$ROAD_RC" -eq 0
road_list p7-listed > listed.txt
check "two letters are listed" test "$(grep -c '^refno ' listed.txt)" -eq 2
keep=$(awk '/^refno /{r=$2} /Subject: Listat brev 1$/{print r}' listed.txt)
drop=$(awk '/^refno /{r=$2} /Subject: Listat brev 2$/{print r}' listed.txt)
check "the first is marked for fetching" road_tool ua-file "$keep" p7-fetch
check "the second is marked for deleting" road_tool ua-file "$drop" p7-delete

road_session marked delete
check "the second session ends with 0 (got $ROAD_RC)" test "$ROAD_RC" -eq 0
sed -e 's#[^ ]*dornwork#WORK#g' "$(road_store_dir)/dorn.cmd" > marked.cmd
golden marked.cmd marked.cmd.golden
road_normalise "$(road_store_dir)/dorn.rsp" > marked.rsp
golden marked.rsp marked.rsp.golden
store_stop
check "the mailbox is empty" grep -q "^mailbox $SESSION_ADDRESS: 0 entries" net.out
road_list intray > intray.txt
check "the in-tray holds the two entries of the listing" test "$(grep -c '^refno ' intray.txt)" -eq 2
check "the fetched letter is the listed entry" grep -qx "refno $keep unread" intray.txt
road_body "$keep" 1 got.txt
check "it has its text now" cmp -s got.txt text.txt
check "P7-LISTED holds only the letter not fetched" test "$(road_refnos p7-listed)" = "$drop"
check "P7-FETCH is empty" test "$(road_count p7-fetch)" -eq 0
check "P7-DELETE is empty" test "$(road_count p7-delete)" -eq 0
road_tool ua-verify > verify.txt
check "the store verifies without a problem" grep -qx "0 problems" verify.txt
