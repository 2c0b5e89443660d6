# A letter through the mail client with the spooler configured: typed into
# the client's write window and sent to the user's own address, "send and
# fetch" from the client's menu goes to the spooler (the client starts it
# with the command), the spooler's session runs dorn.exe against simnet, and
# after its "[Refresh]" the fetched letter shows in the client's in-tray
# window. lmstool then checks what landed in the store.
. "$ROAD_LIB"
check "the client's driver is built" test -n "${ROAD_SPOOLER_DRIVER:-}"
check "the store is made" road_store
# A store the client has opened before: no repair question at the log-on.
: > "$(road_store_dir)/REPAIRED.FLG"
cp "$SESSION_DORN" "$SESSION_WORK/DORN.EXE"
subject="Brev genom klienten och spoolern"

store_start
rc=0
printf '%s\n' "$SESSION_PASSWORD" |
  (cd "$SESSION_WORK" && timeout -s TERM -k 20 "$SESSION_TIMEOUT" $SESSION_EMULATOR "$ROAD_SPOOLER_DRIVER" \
     "$(session_winpath "$SESSION_WORK")" "$SESSION_USER" "$SESSION_ADDRESS;" "$subject") \
  > "$SESSION_WORK/client.out" 2>&1 || rc=$?
sed -i 's/\r$//' "$SESSION_WORK/client.out"
store_stop
check "the letter went through client and spooler (driver: $rc)" test "$rc" -eq 0
[ "$rc" -eq 0 ] || cat client.out
check "the in-tray window shows the fetched letter" grep -qF "$subject" client.out
check "the send folder is empty" test "$(road_count send)" -eq 0
check "one letter in the in-tray" test "$(road_count intray)" -eq 1
written() { road_tool ua-list intray --full | grep -qF "Subject: $subject"; }
check "it is the letter that was written" written
check "the spooler's session log holds the fetch" grep -q '^Fetched : 1 0 (OK)' "$(road_store_dir)/session.log"
check "the spooler ran it" grep -q 'Polling actions' tbxspool.log
check "pending.flg is gone" test ! -e "$(road_store_dir)/pending.flg"
check "no file of the run holds the password" road_no_password
p7_operations "$SESSION_PCAP" "bind submit list fetch delete list list unbind"
