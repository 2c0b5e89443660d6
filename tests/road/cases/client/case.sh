# The road of one letter through the mail client: the letter with a text
# and an attachment is put into the out-tray for sending with lmstool, the
# client logs on and runs "send and fetch" from its menu, starting dorn.exe
# itself on the COM port mapped to simnet's line, and the letter arrives in
# the in-tray byte for byte; the session log holds the response file, and
# the password stands in no file of the run and no window of the client.
. "$ROAD_LIB"
check "the client's driver is built" test -n "${ROAD_CLIENT_DRIVER:-}"
printf 'Hej Anna!\r\n\r\nH\xe4r kommer brevet med en bilaga.\r\n' > brev.txt
road_binary bilaga.bin 5000
check "the store is made" road_store
check "the letter is written" road_letter "Brev genom klienten" --body "$SESSION_WORK/brev.txt" \
  --attach "$SESSION_WORK/bilaga.bin"
sent=$ROAD_REFNO
check "the letter is ready to send" road_submit "$sent"
cp "$SESSION_DORN" "$SESSION_WORK/DORN.EXE"

store_start
road_client 5150
store_stop
check "the client ran the session (driver: $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat client.out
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
