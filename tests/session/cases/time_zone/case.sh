# The times dorn sends are local time with the offset of "UTC_Offset", or
# without that key the platform's offset: the receipt that dorn sends on
# fetching a letter to the user's own address comes back with its receipt
# time, in the local time of TZ (CET-1, one hour east of UTC) and marked
# +0100, never as UTC.
me=$SESSION_ADDRESS
printf 'Hej\r\n' > text.txt
printf '%s\r\n' \
  'LOCAL_ID = "tid-1"' \
  "PRIMARY = \"$me\" RN" \
  'SUBJECT = "Tid"' \
  'BODYPART = IA5TEXT text.txt' \
  "P7_RECIPIENT = \"$me\"" > tid.msg
printf '%s\r\n' 'SUBMIT : tid.msg' 'FETCH : NEW in' 'FETCH : NEW in' > dorn.cmd

# receipt_time RSP: the receipt time of the Receipt line.
receipt_time() {
  sed -n 's/^Receipt : [0-9]* "[^"]*" "[^"]*" \([0-9Z+-]*\)\r*$/\1/p' "$SESSION_WORK/$1" | head -1
}

export TZ=CET-1
store_start
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
got=$(receipt_time dorn.rsp)
check "without UTC_Offset the receipt time carries +0100 (got $got)" \
  test "${got:12}" = "+0100" -a "${#got}" -eq 17
p7_operations "$SESSION_PCAP" "bind submit list fetch submit list fetch unbind"

session_profile "UTC_Offset=0"
store_start
session_dorn dorn.cmd utc.rsp anna
store_stop
check "the session with UTC_Offset=0 exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
got=$(receipt_time utc.rsp)
check "with UTC_Offset=0 the receipt time is marked Z (got $got)" \
  test "${got:12}" = "Z" -a "${#got}" -eq 13
unset TZ
