# The road of one letter: the user's store is made, a letter with a text
# and an attachment is written to the user's own address and submitted
# through the user-agent library, one session sends, lists and fetches it,
# and the letter arrives in the in-tray with its subject, sender and
# attachment, byte for byte.
. "$ROAD_LIB"
printf 'Hej Anna!\r\n\r\nH\xe4r kommer brevet med en bilaga.\r\n' > brev.txt
road_binary bilaga.bin 5000

check "the store is made" road_store
check "the letter is written" road_letter "Brev med bilaga" --body "$SESSION_WORK/brev.txt" \
  --attach "$SESSION_WORK/bilaga.bin"
sent=$ROAD_REFNO
check "the letter is submitted" road_submit "$sent"
check "the letter waits in the send folder" test "$(road_count send)" -eq 1

store_start
road_cmdlines_start
road_session send list fetch
store_stop
road_cmdlines_stop
check "dorn ran, and no command line of the run holds the password" road_cmdlines_clean
check "dornrun ends with 0 (got $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat dornrun.out
road_normalise "$(road_store_dir)/dorn.rsp" > dorn.rsp
golden dorn.rsp dorn.rsp.golden
check "pending.flg is gone" test ! -e "$(road_store_dir)/pending.flg"
check "the session log holds the response file" grep -q '^Fetched : 1 0 (OK)' "$(road_store_dir)/session.log"

check "the send folder is empty" test "$(road_count send)" -eq 0
check "the letter stays in the out-tray" test "$(road_count outtray)" -eq 1
road_list intray > intray.txt
golden intray.txt intray.golden
got=$(road_refnos intray)
check "one letter in the in-tray" test "$(printf '%s\n' "$got" | grep -c .)" -eq 1
check "it is unread" test "$(road_count unread)" -eq 1
road_body "$got" 2 got.bin
check "the attachment arrives byte for byte" cmp -s got.bin bilaga.bin
road_body "$got" 1 got.txt
check "the text arrives as written" cmp -s got.txt brev.txt
road_tool ua-verify > verify.txt
check "the store verifies without a problem" grep -qx "0 problems" verify.txt
p7_operations "$SESSION_PCAP" "bind submit list list fetch delete unbind"
