# Errors of the store for a whole operation, one run each: a list refused
# with an attribute error (its Listed line has no sequence number: all bits
# set), a change of password refused with a service error; the session goes
# on after each.
printf '%s\r\n' 'LIST : NEW' 'LIST : NEW' > list.cmd

store_start --fault operation-error=1:21
session_dorn list.cmd list.rsp anna
store_stop
check "a refused list leaves exit code 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden list.rsp list.rsp.golden
# The store sends one parameter form for every error code: only what dorn
# sends is checked.
p7_operations "$SESSION_PCAP" "bind list list unbind" "tcp.dstport == 102"

store_start --fault operation-error=1:27
session_dorn list.cmd password.rsp anna "$(printf '%s\n%s' "$SESSION_PASSWORD" 'anna-ms-new')"
store_stop
check "a refused change of password leaves exit code 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden password.rsp password.rsp.golden
p7_operations "$SESSION_PCAP" "bind register list list unbind" "tcp.dstport == 102"


# An error code the operation may not return: dorn rejects the answer, the
# operation fails, and the session goes on.
store_start --fault operation-error=1:99
session_dorn list.cmd invalid.rsp anna
store_stop
check "an invalid error code leaves exit code 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
check "the first list is refused" contains invalid.rsp "Listed : -1 1 "
check "the second list is answered" contains invalid.rsp "Listed : NONE"
check "the session is not aborted" lacks invalid.rsp "Aborted"
p7_operations "$SESSION_PCAP" "bind list list unbind" "tcp.dstport == 102"
