# The answers to sent letters on the road back: a letter to the user's own
# address that asks for a receipt and a delivery report, and one that also
# goes to an address with no mailbox. dorn sends the receipt when it
# fetches the first; the resume reads the Delivered, Nondeliver and Receipt
# lines that dorn writes today and moves each sent letter on: delivered and
# pending its receipt, failed, and at last received. A subject with quotes,
# two of them in a row, arrives as it was written.
. "$ROAD_LIB"
nobody='G=Nobody;S=Saknad;O=Telbrix;P=TBX;A= ;C=SE'
printf 'Kvittera, tack.\r\n' > text.txt
check "the store is made" road_store
road_letter "Med kvittens" --body "$SESSION_WORK/text.txt" --ask rn,dn && road_submit "$ROAD_REFNO" ||
  check "the first letter is sent" false
asked=$ROAD_REFNO
road_tool ua-letter --to "$SESSION_ADDRESS" --to "$nobody" --subject 'Till ""Nobody"" som "saknas"' \
  --body "$(session_winpath "$SESSION_WORK/text.txt")" --ask dn > letter.out && road_submit 2 ||
  check "the second letter is sent" false
missing=2

store_start
road_session send fetch
check "the first session ends with 0 (got $ROAD_RC)" test "$ROAD_RC" -eq 0
road_normalise "$(road_store_dir)/dorn.rsp" > first.rsp
golden first.rsp first.rsp.golden
status() { road_list outtray | awk -v r="refno ${1:-}" '$0 ~ "^refno " { on = index($0, r " ") == 1 } on && /Status:/ { print $2 }'; }
check "the first letter is delivered (got $(status $asked))" test "$(status $asked)" = 3502:1004
check "it waits for its receipt" test "$(road_refnos pending)" = "$asked"
check "the second letter failed (got $(status $missing))" test "$(status $missing)" = 3502:1007
check "it is in the failed folder" test "$(road_refnos failed)" = "$missing"
check "both letters are in the in-tray" test "$(road_count intray)" -eq 2
road_list intray | grep '^  Subject:' > subjects.txt
check "the subjects arrive as written" diff -u - subjects.txt <<'END'
  Subject: Med kvittens
  Subject: Till ""Nobody"" som "saknas"
END

road_session fetch
check "the second session ends with 0 (got $ROAD_RC)" test "$ROAD_RC" -eq 0
road_normalise "$(road_store_dir)/dorn.rsp" > second.rsp
golden second.rsp second.rsp.golden
store_stop
check "the receipt came for the first letter (got $(status $asked))" test "$(status $asked)" = 3502:1005
check "nothing is pending any more" test "$(road_count pending)" -eq 0
check "no more letters in the in-tray" test "$(road_count intray)" -eq 2
road_tool ua-verify > verify.txt
check "the store verifies without a problem" grep -qx "0 problems" verify.txt
