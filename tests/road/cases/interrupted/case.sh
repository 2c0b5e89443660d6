# A fetch interrupted by the loss of both the launcher and dorn (killed by
# their process ids) in the middle of fetching eight letters (deleted after
# fetch in batches of two, over a paced line): "pending.flg" stays and the
# next preparation is refused; the resume of the interrupted session files
# every letter that was fetched, also those already deleted from the message
# store; the next session fetches the rest. Every letter arrives once.
. "$ROAD_LIB"
letters=8
session_profile Max_Fetch=2
# The client's setting for a fetch that comes again: a letter already in
# the in-tray with the same message-store number is not filed twice.
printf '[UA]\r\nDiscard-duplicate-fetch=TRUE\r\n' > ua.ini

road_store
for n in $(seq 1 $letters); do
  for line in $(seq 1 $((4 * n))); do printf 'Rad %d av brev %d.\r\n' "$line" "$n"; done > "text$n.txt"
  road_letter "Brev $n" --body "$SESSION_WORK/text$n.txt" && road_submit "$ROAD_REFNO" ||
    check "letter $n is written and submitted" false
done
store_start
road_session send
check "the letters are sent (dornrun: $ROAD_RC)" test "$ROAD_RC" -eq 0
check "$letters letters submitted" test "$(grep -c '^Submitted : .* 0 (OK)' "$(road_store_dir)/dorn.rsp")" -eq $letters

road_pace_start 19200
check "the fetch is killed after its third letter, in the middle" road_session_killed 3 -params ua.ini fetch
road_pace_stop
cp "$(road_store_dir)/dorn.rsp" killed.rsp
fetched=$(grep -c '^Fetched : [0-9]* 0 ' killed.rsp)
check "the response file ends before the session's end" test "$(grep -c '^Deleted : NONE' killed.rsp)" -eq 0
check "pending.flg stays" test -e "$(road_store_dir)/pending.flg"
check "the in-tray is still empty" test "$(road_count intray)" -eq 0

road_session -params ua.ini fetch
check "the next preparation is refused (dornrun: $ROAD_RC)" test "$ROAD_RC" -eq 3
check "the refusal names the interrupted session" grep -q 'interrupted session' dornrun.out
road_session -params ua.ini -finish-interrupted
check "the interrupted session's results are filed (dornrun: $ROAD_RC)" test "$ROAD_RC" -eq 0
check "pending.flg is gone" test ! -e "$(road_store_dir)/pending.flg"
filed=$(road_count intray)
check "every fetched letter is filed ($filed of $fetched Fetched lines, reports among them)" \
  test "$filed" -ge 3 -a "$filed" -le "$fetched"

road_session -params ua.ini fetch
check "the next session fetches the rest (dornrun: $ROAD_RC)" test "$ROAD_RC" -eq 0
store_stop
check "the mailbox is empty" grep -q "^mailbox $SESSION_ADDRESS: 0 entries" net.out
road_list intray > intray.txt
check "$letters letters in the in-tray (got $(grep -c '^refno' intray.txt))" test "$(grep -c '^refno' intray.txt)" -eq $letters
for n in $(seq 1 $letters); do
  check "letter $n arrived once" test "$(grep -cx "  Subject: Brev $n" intray.txt)" -eq 1
done
check "the letters are unread" test "$(road_count unread)" -eq $letters
for refno in $(road_refnos intray); do
  road_body "$refno" 1 body.txt
  n=$(sed -n '1s/^Rad 1 av brev \([0-9]*\)\.\r$/\1/p' body.txt)
  check "refno $refno holds the whole text of letter $n" cmp -s body.txt "text$n.txt"
done
road_tool ua-verify > verify.txt
check "the store verifies without a problem" grep -qx "0 problems" verify.txt
