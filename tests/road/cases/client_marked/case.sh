# Listing first through the mail client, then fetching what the user marked:
# a letter written in a write window is sent and the mailbox listed, the
# listed letter is marked for fetching in the folder window of the listed
# letters, and the client's "fetch" brings it into the in-tray over its
# listed entry, where it opens in a view window with its text and its
# attachment.
. "$ROAD_LIB"
check "the client's driver is built" test -n "${ROAD_CLIENT_DRIVER:-}"
printf 'Text.\r\n' > text.txt
road_binary bilaga.bin 3000
check "the store is made" road_store
# A store the client has opened before: no question of repairing it at the log-on.
: > "$(road_store_dir)/REPAIRED.FLG"
cp "$SESSION_DORN" "$SESSION_WORK/DORN.EXE"

store_start
road_cmdlines_start
road_client --write "$SESSION_ADDRESS;" "Listat brev" "$(session_winpath "$SESSION_WORK/text.txt")" \
  "$(session_winpath "$SESSION_WORK/bilaga.bin")" 5200 5250
check "the client sent and listed (driver: $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat client.out
listed=$(road_refnos p7-listed)
check "one letter is listed" test "$(printf '%s\n' "$listed" | grep -c .)" -eq 1
check "nothing is marked for fetching yet" test "$(road_count p7-fetch)" -eq 0
road_client --mark "Listat brev" 5350 \
  --read "Listat brev" "$(session_winpath "$SESSION_WORK/text.txt")" \
  "$(session_winpath "$SESSION_WORK/bilaga.bin")" "$(session_winpath "$SESSION_WORK/sparad.bin")"
store_stop
road_cmdlines_stop
check "dorn ran, and no command line of the run holds the password" road_cmdlines_clean
p7_operations "$SESSION_PCAP" "bind submit unbind bind list unbind bind fetch delete unbind"
check "the client marked, fetched and showed the letter (driver: $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat client.out
check "the attachment saved from the view window is the original" cmp -s sparad.bin bilaga.bin
check "the fetched letter is the listed entry" grep -q "^refno $listed " <(road_list intray)
road_body "$listed" 1 got.txt
check "it has its text now" cmp -s got.txt text.txt
check "P7-FETCH is empty" test "$(road_count p7-fetch)" -eq 0
check "pending.flg is gone" test ! -e "$(road_store_dir)/pending.flg"
check "no file of the run holds the password" road_no_password
