# An ERROR inside an included command file with a response file of its own
# goes into that file and into the outer one; the operations after it are
# not carried out, and the session ends with an unbind.
printf '%s\r\n' 'LIST : NEW' 'FETCH : NEW nodir' 'LIST : NEW' > sub.cmd
printf '%s\r\n' 'LIST : NEW' 'INCLUDE : sub.cmd sub.rsp' 'LIST : NEW' > dorn.cmd
store_start
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "the session exits with 3 (got $SESSION_RC)" test "$SESSION_RC" -eq 3
golden dorn.rsp dorn.rsp.golden
golden sub.rsp sub.rsp.golden
p7_operations "$SESSION_PCAP" "bind list list unbind"
