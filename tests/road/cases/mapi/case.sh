# The road of one letter through the Simple MAPI provider: a Simple MAPI
# client sends a letter with a text and an attachment to the user's own
# address, the next session sends, lists and fetches it, and the client
# finds it in the in-tray with MAPIFindNext and MAPIReadMail, its
# attachment byte for byte.
. "$ROAD_LIB"
check "the Simple MAPI client is built" test -n "${ROAD_MAPI_CLIENT:-}"
printf 'Hej Anna!\r\n\r\nH\xe4r kommer brevet genom MAPI.\r\n' > brev.txt
road_binary bilaga.bin 5000
check "the store is made" road_store

# The client under Wine, with the password on its standard input.
road_mapi() {  # MODE ARGS...
  ROAD_RC=0
  printf '%s\n' "$SESSION_PASSWORD" |
    (cd "$SESSION_WORK" && timeout -s TERM -k 20 "$SESSION_TIMEOUT" $SESSION_EMULATOR "$ROAD_MAPI_CLIENT" \
       "$(session_winpath "$SESSION_WORK")" "$SESSION_USER" "$@") > "$SESSION_WORK/mapi.out" 2>&1 || ROAD_RC=$?
  sed -i 's/\r$//' "$SESSION_WORK/mapi.out"
}

road_mapi send "$SESSION_ADDRESS" "Brev genom MAPI" "$(session_winpath "$SESSION_WORK/brev.txt")" \
  "$(session_winpath "$SESSION_WORK/bilaga.bin")"
check "MAPISendMail succeeds (client: $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat mapi.out
check "the letter waits in the send folder" test "$(road_count send)" -eq 1

store_start
road_session send list fetch
store_stop
check "dornrun ends with 0 (got $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat dornrun.out
check "the session log holds the response file" grep -q '^Fetched : 1 0 (OK)' "$(road_store_dir)/session.log"
check "the send folder is empty" test "$(road_count send)" -eq 0
got=$(road_refnos intray)
check "one letter in the in-tray" test "$(printf '%s\n' "$got" | grep -c .)" -eq 1

road_mapi read "Brev genom MAPI" "$(session_winpath "$SESSION_WORK/read.bin")"
check "MAPIFindNext and MAPIReadMail find it (client: $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat mapi.out
check "MAPIReadMail gives the attachment byte for byte" cmp -s read.bin bilaga.bin
check "a peek leaves it unread" test "$(road_count unread)" -eq 1
road_body "$got" 1 got.txt
check "the text arrives as written" cmp -s got.txt brev.txt
road_tool ua-verify > verify.txt
check "the store verifies without a problem" grep -qx "0 problems" verify.txt
p7_operations "$SESSION_PCAP" "bind submit list list fetch delete unbind"
