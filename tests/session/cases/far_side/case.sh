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
