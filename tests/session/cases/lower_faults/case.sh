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
