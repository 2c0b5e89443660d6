# The far side ends the connection in place of its answer to the second
# P-DATA, at each layer in turn: one Aborted line, exit code 1, and the
# operation that was under way has no result line.
printf '%s\r\n' 'LIST : NEW' 'LIST : NEW' 'LIST : NEW' > dorn.cmd
for fault in network-disconnect transport-disconnect session-abort presentation-abort; do
  store_start --fault "$fault=2"
  session_dorn dorn.cmd "$fault.rsp" anna
  store_stop
  check "$fault: the session exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
  golden "$fault.rsp" "$fault.rsp.golden"
  check "$fault: one Aborted line" test "$(count_lines "$fault.rsp" Aborted)" -eq 1
  p7_operations "$SESSION_PCAP" "bind list list"
done

# The same ends with a reason of the far side's choosing (a disconnect also
# with user data): the Aborted line names the reason, the log shows the
# user data as text.
for fault in "transport-disconnect=2:128:slut$(printf '\001')nu" "session-abort=2:5" "session-abort=2:17" \
             "presentation-abort=2:2:5"; do
  name=${fault%%:slut*}
  name=$(printf '%s' "$name" | tr ':=' '--')
  store_start --fault "$fault"
  session_dorn dorn.cmd "$name.rsp" anna
  store_stop
  check "$fault: the session exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
  golden "$name.rsp" "$name.rsp.golden"
  check "$fault: one Aborted line" test "$(count_lines "$name.rsp" Aborted)" -eq 1
  case $fault in
    *slut*) check "$fault: the user data is logged as text" grep -qa 'DR user data: slut.nu' dorn.log ;;
    *) check "$fault: no user data is logged" lacks dorn.log 'user data' ;;
  esac
  p7_operations "$SESSION_PCAP" "bind list list"
done

# Aborts that carry user data: a user abort of the session whose user data
# is no presentation PDU, a provider abort with user data (which only a
# user abort may carry), and the abort of the far side's ACSE user with
# user information. The user data reaches dorn; what dorn sent decodes.
for fault in "session-abort=2:3:slut$(printf '\001')nu" "session-abort=2:9:slut$(printf '\001')nu" \
             "user-abort=2:slut$(printf '\001')nu"; do
  name=${fault%%:slut*}
  name=$(printf '%s' "$name" | tr ':=' '--')-data
  store_start --fault "$fault"
  session_dorn dorn.cmd "$name.rsp" anna
  store_stop
  check "$fault: the session exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
  golden "$name.rsp" "$name.rsp.golden"
  check "$fault: one Aborted line" test "$(count_lines "$name.rsp" Aborted)" -eq 1
  check "$fault: the abort carried the user data" grep -qa 'slut.nu' "$SESSION_PCAP"
  p7_operations "$SESSION_PCAP" "bind list list" "tcp.dstport == 102"
done
