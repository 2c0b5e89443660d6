# A far side that knows nothing of the store's part: refusals with every
# bind problem, a responder that echoes the arguments where results are
# due, and a disconnect in the middle of a session. Every run ends in
# bounded time with the right lines and exit code.
printf '%s\r\n' 'LIST : NEW' > list.cmd

# Every bind problem: the Logon line names what tshark decodes from the
# same capture.
for problem in "0 1 Authentication error authentication-error" \
               "1 2 The security context is not acceptable unacceptable-security-context" \
               "2 3 The message store is unavailable unable-to-establish-association" \
               "3 4 The message store does not support an extension of the logon bind-extension-problem" \
               "4 255 Other failure inadequate-association-confidentiality"; do
  set -- $problem
  code=$1 status=$2
  shift 2
  name=${*: -1}
  text=${*:1:$#-1}
  store_start --fault "bind-refused=$code"
  session_dorn list.cmd "refused$code.rsp" anna
  store_stop
  check "bind problem $code exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
  check "bind problem $code gives its Logon line" \
    test "$(cat "refused$code.rsp")" = "$(printf 'Logon : "anna" %s (%s)\r' "$status" "$text")"
  if command -v tshark >/dev/null; then
    decoded=$(tshark -n -r "$SESSION_PCAP" -T fields -e p7.unqualified_error -Y p7.unqualified_error 2>/dev/null |
              head -1)
    check "tshark decodes bind problem $code as $name (got $decoded)" test "$decoded" = "$code"
  fi
  p7_operations "$SESSION_PCAP" "bind" "tcp.dstport == 102"
done

# A far side that echoes: the log-on fails on our own bind argument.
export SESSION_TIMEOUT=60
store_start --fault echo-arguments
session_dorn list.cmd echo-bind.rsp anna
store_stop
check "a bind answered with our own argument exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
check "a bind answered with our own argument is no log-on" \
  test "$(cat echo-bind.rsp)" = "$(printf 'Logon : "anna" 255 (The message store broke the protocol)\r')"
check "the association is aborted" grep -q "aborts 1" net.out
p7_operations "$SESSION_PCAP" "bind" "tcp.dstport == 102"

# The operations against a far side that echoes their arguments: each ends
# in one line of its kind, the session goes on to the next, and the run's
# exit code says that something failed.
me=$SESSION_ADDRESS
printf 'Hej.\r\n' > text.txt
printf '%s\r\n' 'LOCAL_ID = "eko-1"' "PRIMARY = \"$me\"" 'SUBJECT = "Eko"' \
  'BODYPART = IA5TEXT text.txt' "P7_RECIPIENT = \"$me\"" > eko.msg
printf '%s\r\n' 'LIST : NEW' 'FETCH : 3' 'FETCH : NEW' 'SUBMIT : eko.msg' 'DELETE : 3' \
  'DELETE : NEW' > echo.cmd
store_start --fault echo-operations
session_dorn echo.cmd echo.rsp anna
store_stop
check "echoed operations exit with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
golden echo.rsp echo.rsp.golden
p7_operations "$SESSION_PCAP" "bind list fetch list submit delete list unbind" "tcp.dstport == 102"

# Fetch results whose next entry does not lie ahead: each fetch fails with
# its line, nothing is fetched twice, and the session goes on.
printf '%s\r\n' 'SUBMIT : eko.msg' 'SUBMIT : eko.msg' 'FETCH : NEW' 'LIST : NEW' > next.cmd
store_start --fault fetch-next=same
session_dorn next.cmd next-same.rsp anna
store_stop
check "a next that names the fetched entry exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
golden next-same.rsp next-same.rsp.golden
printf '%s\r\n' 'FETCH : 1' 'LIST : NEW' > next1.cmd
store_start --fault fetch-next=-1
session_dorn next.cmd next-minus.rsp anna
store_stop
check "a next of -1 exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
check "a next of -1 fails the fetch" test "$(count_lines next-minus.rsp Fetched)" -eq 2
check "the list after it is answered" contains next-minus.rsp "Listed : "

# The far side vanishes after two answers that did not decode: the Aborted
# line carries the loss of the connection, not the earlier errors.
printf '%s\r\n' 'LIST : NEW' 'LIST : NEW' 'LIST : NEW' > three.cmd
store_start --fault echo-operations --fault network-disconnect=3
session_dorn three.cmd vanish.rsp anna
store_stop
check "the vanished far side exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
golden vanish.rsp vanish.rsp.golden
check "the Aborted line is not an earlier error" lacks vanish.rsp "Aborted : 0413"

# A close request in the middle of a fetch: the association is released
# (or aborted), the response file ends with the Aborted line of a close by
# the user, the exit code is that of an interrupted run, and the next
# session completes. SIGTERM is the close request of the native program.
if [ "$variant" = native ]; then
  head -c 6000 /dev/urandom | base64 -w 76 | sed 's/$/\r/' > big.txt
  printf '%s\r\n' 'LOCAL_ID = "stor-1"' "PRIMARY = \"$me\"" 'SUBJECT = "Stor"' \
    'BODYPART = IA5TEXT big.txt' "P7_RECIPIENT = \"$me\"" > big.msg
  printf '%s\r\n' 'SUBMIT : big.msg' > bigsend.cmd
  printf '%s\r\n' 'FETCH : NEW' 'LIST : NEW' > close.cmd
  store_start
  session_dorn bigsend.cmd bigsend.rsp anna
  check "the big letter is sent" contains bigsend.rsp 'Submitted : "stor-1" 0 (OK)'
  printf '%s\n' "$SESSION_PASSWORD" > pw.txt
  (exec "$SESSION_DORN" -v -path "$SESSION_WORK" close.cmd close.rsp anna < pw.txt \
     > close-window.txt 2> close.err) &
  dorn_pid=$!
  for _ in $(seq 1 400); do
    grep -q '^Fetching' close.rsp 2>/dev/null && break
    sleep 0.02
  done
  kill -TERM "$dorn_pid"
  started=$(date +%s)
  close_rc=0
  wait "$dorn_pid" || close_rc=$?
  took=$(( $(date +%s) - started ))
  rm -f pw.txt
  check "the closed run exits with 1 (got $close_rc)" test "$close_rc" -eq 1
  check "the close ends the run in bounded time (${took}s)" test "$took" -le 15
  check "the close came during the fetch" contains close.rsp 'Fetching : '
  check "the response file ends with the Aborted line of a close" \
    test "$(tail -n 1 close.rsp)" = "$(printf 'Aborted : 3023:0203 (The session was closed on request before its end)\r')"
  check "one Aborted line" test "$(count_lines close.rsp Aborted)" -eq 1
  session_dorn close.cmd again.rsp anna
  store_stop
  check "the next session completes (got $SESSION_RC)" test "$SESSION_RC" -eq 0
  check "the next session fetches the letter" contains again.rsp 'Fetched : '
  released=$(tshark -n -r "$SESSION_PCAP" -Y 'acse.rlrq_element || acse.abrt_element' -T fields \
               -e frame.number 2>/dev/null | wc -l)
  check "the capture shows the release or the abort ($released)" test "$released" -ge 2
fi

# The far side refuses the transport connection with a disconnect reason of
# X.224, with and without user data: the session's end names the reason,
# the log shows the user data as text.
for refusal in "0 0210 reason not specified" "7 0214 reason 7" \
               "128 0250 normal disconnect initiated by the session entity" \
               "133 0255 protocol error" "138 0260 header or parameter length invalid"; do
  set -- $refusal
  reason=$1 number=$2
  shift 2
  for data in "" "nej$(printf '\001')tack"; do
    store_start --fault "transport-refuse=$reason${data:+:$data}"
    session_dorn list.cmd "dr$reason.rsp" anna
    store_stop
    check "DR $reason${data:+ with user data} exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
    check "DR $reason${data:+ with user data} ends the session with its reason" \
      test "$(cat "dr$reason.rsp")" = "$(printf 'Aborted : 0224:%s (DR received: %s)\r' "$number" "$*")"
    if [ -n "$data" ]; then
      check "DR $reason: its user data is logged as text" grep -qa 'DR user data: nej.tack' dorn.log
    else
      check "DR $reason: no user data is logged" lacks dorn.log 'DR user data'
    fi
  done
done
