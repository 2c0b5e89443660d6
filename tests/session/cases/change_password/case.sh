# A change of password: the new message-store password is registered, the
# "Change-password : 0" line follows once the users file holds it, and the
# next session logs on with what the users file holds.
printf '%s\r\n' 'LIST : NEW' > dorn.cmd

store_start
session_dorn dorn.cmd dorn.rsp anna "$(printf '%s\n%s' "$SESSION_PASSWORD" 'anna-ms-2')"
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
check "no password in the response file" lacks dorn.rsp 'anna-ms-2'
p7_operations "$SESSION_PCAP" "bind register list unbind" "tcp.dstport == 102"

# The store now knows the new password only.
printf '%s | %s\n' "$SESSION_ADDRESS" 'anna-ms-2' > "$SESSION_WORK/store-users.txt"
store_start
session_dorn dorn.cmd again.rsp anna
store_stop
check "the next session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
check "the next session logs on with the stored new password" contains again.rsp 'Logon : "anna" 0 (OK)'
p7_operations "$SESSION_PCAP" "bind list unbind" "tcp.dstport == 102"
