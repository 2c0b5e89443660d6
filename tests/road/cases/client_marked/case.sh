# Listing first through the mail client, then fetching what the user marked:
# the client sends the letter and lists the mailbox, the listed letter is
# marked for fetching (lmstool files it in P7-FETCH), and the client's
# "fetch" brings it into the in-tray over its listed entry.
. "$ROAD_LIB"
check "the client's driver is built" test -n "${ROAD_CLIENT_DRIVER:-}"
printf 'Text.\r\n' > text.txt
check "the store is made" road_store
# A store the client has opened before: no question of repairing it at the log-on.
: > "$(road_store_dir)/REPAIRED.FLG"
check "the letter is written" road_letter "Listat brev" --body "$SESSION_WORK/text.txt"
check "the letter is ready to send" road_submit "$ROAD_REFNO"
cp "$SESSION_DORN" "$SESSION_WORK/DORN.EXE"

store_start
road_client 5200 5250
check "the client sent and listed (driver: $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat client.out
listed=$(road_refnos p7-listed)
check "one letter is listed" test "$(printf '%s\n' "$listed" | grep -c .)" -eq 1
check "it is marked for fetching" road_tool ua-file "$listed" p7-fetch
road_client 5350
store_stop
p7_operations "$SESSION_PCAP" "bind submit unbind bind list unbind bind fetch delete unbind"
check "the client fetched (driver: $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat client.out
check "the fetched letter is the listed entry" grep -q "^refno $listed " <(road_list intray)
road_body "$listed" 1 got.txt
check "it has its text now" cmp -s got.txt text.txt
check "P7-FETCH is empty" test "$(road_count p7-fetch)" -eq 0
check "pending.flg is gone" test ! -e "$(road_store_dir)/pending.flg"
check "no file of the run holds the password" road_no_password
