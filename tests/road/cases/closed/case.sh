# A close request in the middle of a fetch (over a paced line), as the user
# gives it: natively SIGTERM to dornrun, which passes it on to dorn; under
# Wine WM_CLOSE to dorn.exe's window, and also the end of the Windows
# session. Each time dorn releases the association (or aborts it), the
# response file ends with the Aborted line of a close by the user, dorn
# exits with 1 and dornrun with 4, and dornrun's resume files what was
# fetched; the next dornrun session fetches the rest. Every letter arrives
# once and the store verifies clean.
. "$ROAD_LIB"
letters=6
session_profile Max_Fetch=2
printf '[UA]\r\nDiscard-duplicate-fetch=TRUE\r\n' > ua.ini

# dornrun fetches; once the response file holds a Fetched line the close
# request is given. 0 when it came in the middle of the session.
road_session_closed() {  # HOW
  local how=$1 rsp
  rsp=$(road_store_dir)/dorn.rsp
  rm -f "$rsp"
  (cd "$SESSION_WORK" && exec $SESSION_EMULATOR "$ROAD_DORNRUN" -driver "$(session_winpath "$SESSION_DORN")" \
     -path "$(session_winpath "$SESSION_WORK")" -log session.log -params ua.ini "stores/$SESSION_USER" \
     "$SESSION_USER" fetch < <(printf '%s\n' "$SESSION_PASSWORD")) > "$SESSION_WORK/dornrun.out" 2>&1 &
  local launcher=$! i given=1
  for i in $(seq $((SESSION_TIMEOUT * 100))); do
    grep -q '^Fetched : [0-9]* 0 ' "$rsp" 2>/dev/null && break
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.01
  done
  if kill -0 "$launcher" 2>/dev/null && ! grep -q '^Deleted : NONE' "$rsp"; then
    given=0
    case $how in
      sigterm) kill -TERM "$launcher" ;;
      *)
        local rc=0
        $SESSION_EMULATOR "$SESSION_DORN_CLOSE" "$how" > close.out 2>&1 || rc=$?
        [ $rc -eq 1 ] && given=1
        # The end of the Windows session: dorn is gone when it answers.
        [ "$how" = end-session ] &&
          check "$how: dorn closed its session before it answered ($rc)" test $rc -eq 0 ;;
    esac
  fi
  ROAD_RC=0
  wait "$launcher" || ROAD_RC=$?
  sed -i 's/\r$//' "$SESSION_WORK/dornrun.out"
  return $given
}

ways=sigterm
[ -n "$SESSION_EMULATOR" ] && ways="close end-session"
road_store
# One simulated store for every way: a letter is known by its number there.
store_start
for how in $ways; do
  for n in $(seq 1 $letters); do
    for line in $(seq 1 $((6 * n))); do printf 'Rad %d av brev %d (%s).\r\n' "$line" "$n" "$how"; done > "text$n.txt"
    road_letter "Brev $n $how" --body "$SESSION_WORK/text$n.txt" && road_submit "$ROAD_REFNO" ||
      check "letter $n is written and submitted" false
  done
  road_session send
  check "$how: the letters are sent (dornrun: $ROAD_RC)" test "$ROAD_RC" -eq 0

  road_pace_start 19200
  check "$how: the close request comes in the middle of the fetch" road_session_closed "$how"
  road_pace_stop
  rsp=$(road_store_dir)/dorn.rsp
  cp "$rsp" "closed-$how.rsp"
  check "$how: dornrun says that dorn failed, its results filed (got $ROAD_RC)" test "$ROAD_RC" -eq 4
  check "$how: dorn exited with the code of an interrupted run" grep -q 'ended with exit code 1$' dornrun.out
  check "$how: the response file ends with the Aborted line of a close" \
    test "$(tail -n 1 "$rsp" | tr -d '\r')" = 'Aborted : 3023:0203 (The session was closed on request before its end)'
  check "$how: nothing waits to be resumed" test ! -e "$(road_store_dir)/pending.flg"
  filed=$(road_count intray)
  check "$how: the fetched letters are filed ($filed)" test "$filed" -ge 1

  road_session -params ua.ini fetch
  check "$how: the next session completes (dornrun: $ROAD_RC)" test "$ROAD_RC" -eq 0
  road_list intray > intray.txt
  for n in $(seq 1 $letters); do
    check "$how: letter $n arrived once" test "$(grep -cx "  Subject: Brev $n $how" intray.txt)" -eq 1
  done
done
store_stop
check "the mailbox is empty" grep -q "^mailbox $SESSION_ADDRESS: 0 entries" net.out
# Three associations each way: the letters sent, the fetch closed, the rest.
released=$(tshark -n -r "$SESSION_PCAP" -Y 'acse.rlrq_element || acse.abrt_element' -T fields \
             -e frame.number 2>/dev/null | wc -l)
ways_count=$(echo $ways | wc -w)
check "the capture shows the releases or the abort of each ($released)" test "$released" -ge $((3 * ways_count))
road_tool ua-verify > verify.txt
check "the store verifies without a problem" grep -qx "0 problems" verify.txt
