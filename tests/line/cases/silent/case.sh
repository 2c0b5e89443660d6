# The far side falls silent once the link is up: after APSlink_N2 expiries
# of T1 without an answer the link gives up, and the session ends with the
# link's error as its Aborted line.
. "$DORN_LINE_LIB"
line_store_users
session_profile Transport_Max_TPDU=2048 APSlink_T1=1 APSlink_N2=3
printf '%s\r\n' 'LIST : NEW' > dorn.cmd
line_net_start --silent-after 2
start=$(now)
line_dorn dorn.cmd dorn.rsp
took=$(elapsed "$start" "$(now)")
line_net_stop
echo "silent peer: the run took ${took} s"
check "the retransmission limit ends the link" test "$(log_count 3003:0202 '')" = 1
check "the Aborted line names the link's error" grep -q '^Aborted : 3003:0202 ' dorn.rsp
check "nothing was bound" test "$(figure associations)" = 0
check "the session exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
check "three T1 periods pass before the link ends (${took} s)" awk -v t="$took" 'BEGIN { exit !(t >= 3) }'
