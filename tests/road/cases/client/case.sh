# The road of one letter through the mail client: the client logs on, a
# letter with a text and an attachment is written in a write window to the
# user's own address and sent, the client runs "send and fetch" from its
# menu, starting dorn.exe itself on the COM port mapped to simnet's line,
# the letter arrives in the in-tray window and opens in a view window with
# its text, and its attachment saved from there equals the original byte
# for byte; the session log holds the response file, and the password
# stands in no file or command line of the run and no window of the client.
. "$ROAD_LIB"
check "the client's driver is built" test -n "${ROAD_CLIENT_DRIVER:-}"
printf 'Hej Anna!\r\n\r\nH\xe4r kommer brevet med en bilaga.\r\n' > brev.txt
road_binary bilaga.bin 5000
check "the store is made" road_store
# A store the client has opened before: no question of repairing it at the log-on.
: > "$(road_store_dir)/REPAIRED.FLG"
cp "$SESSION_DORN" "$SESSION_WORK/DORN.EXE"

store_start
road_cmdlines_start
road_client --write "$SESSION_ADDRESS;" "Brev genom klienten" "$(session_winpath "$SESSION_WORK/brev.txt")" \
  "$(session_winpath "$SESSION_WORK/bilaga.bin")" \
  5150 \
  --read "Brev genom klienten" "$(session_winpath "$SESSION_WORK/brev.txt")" \
  "$(session_winpath "$SESSION_WORK/bilaga.bin")" "$(session_winpath "$SESSION_WORK/sparad.bin")"
store_stop
road_cmdlines_stop
check "dorn ran, and no command line of the run holds the password" road_cmdlines_clean
check "the client wrote, sent, fetched and showed the letter (driver: $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat client.out
check "the attachment saved from the view window is the original" cmp -s sparad.bin bilaga.bin
check "pending.flg is gone" test ! -e "$(road_store_dir)/pending.flg"
check "the session log holds the response file" grep -q '^Fetched : 1 0 (OK)' "$(road_store_dir)/session.log"
check "the send folder is empty" test "$(road_count send)" -eq 0
got=$(road_refnos intray)
check "one letter in the in-tray" test "$(printf '%s\n' "$got" | grep -c .)" -eq 1
road_body "$got" 2 got.bin
check "the attachment arrives byte for byte" cmp -s got.bin bilaga.bin
road_body "$got" 1 got.txt
check "the text arrives as written" cmp -s got.txt brev.txt
check "no file of the run holds the password" road_no_password
road_tool ua-verify > verify.txt
check "the store verifies without a problem" grep -qx "0 problems" verify.txt
p7_operations "$SESSION_PCAP" "bind submit list fetch delete unbind"
