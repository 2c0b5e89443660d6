# The line is hung up mid-transfer and nothing answers on it again: the
# link's timers end the session with the link's error as its Aborted line,
# and dorn waits for them without burning the processor.
. "$DORN_LINE_LIB"
line_store_users
session_profile Transport_Max_TPDU=2048 APSlink_T1=2 APSlink_N2=3
line_payload 65536 7 > big.bin
me=$SESSION_ADDRESS
printf '%s\r\n' 'LOCAL_ID = "avbrott"' "PRIMARY = \"$me\"" 'SUBJECT = "Avbrott"' \
  'BODYPART = BILATERALLY_DEFINED big.bin' "P7_RECIPIENT = \"$me\"" > big.msg
printf '%s\r\n' 'SUBMIT : big.msg' > dorn.cmd
line_net_start --hang-up-after 12
start=$(now)
line_dorn dorn.cmd dorn.rsp
took=$(elapsed "$start" "$(now)")
line_net_stop
cpu=$(session_dorn_cpu)
echo "hung-up line: the run took ${took} s, dorn used ${cpu} s of processor time"
check "the line was hung up once (got $(figure hang-ups))" test "$(figure hang-ups)" = 1
check "the retransmission limit ends the link" test "$(log_count 3003:0202 '')" = 1
check "the Aborted line names the link's error" grep -q '^Aborted : 3003:0202 ' dorn.rsp
check "the session exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
check "the link's timers end the run (${took} s)" awk -v t="$took" 'BEGIN { exit !(t >= 6 && t < 60) }'
check "dorn waits without spinning (${cpu} s of ${took} s)" awk -v c="$cpu" -v t="$took" 'BEGIN { exit !(c < t / 4) }'
