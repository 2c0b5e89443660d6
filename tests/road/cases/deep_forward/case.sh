# A letter whose forwarded messages nest one level deeper than a
# submission may (the simulated store forwards it in one more message):
# dorn writes the level it cannot hold as "*** DELETED ***", and the resume
# files the letter whole, with a stand-in for the message that is missing.
. "$ROAD_LIB"
me=$SESSION_ADDRESS
printf 'Niv\xe5 %s\r\n' 0 > t0.txt
for level in 1 2 3; do
  printf 'Niv\xe5 %s\r\n' "$level" > "t$level.txt"
  {
    printf '%s\r\n' "MESSAGE_ID = <djup-$level*$me>" "SUBJECT = \"Niv$level\"" "BODYPART = IA5TEXT t$level.txt"
    [ "$level" -lt 3 ] && printf '%s\r\n' "BODYPART = FORWARDED f$((level + 1)).fwd"
  } > "f$level.fwd"
done
printf '%s\r\n' 'LOCAL_ID = "djup-0"' "PRIMARY = \"$me\"" 'SUBJECT = "Djup"' 'BODYPART = IA5TEXT t0.txt' \
  'BODYPART = FORWARDED f1.fwd' "P7_RECIPIENT = \"$me\"" > fwd.msg
printf '%s\r\n' 'SUBMIT : fwd.msg' > send.cmd

road_store
store_start --fault forward-deeper=1
session_dorn send.cmd send.rsp anna
check "the letter is sent (got $SESSION_RC)" test "$SESSION_RC" -eq 0
road_session fetch
store_stop
check "the fetch completes (dornrun: $ROAD_RC)" test "$ROAD_RC" -eq 0
rsp=$(road_store_dir)/dorn.rsp
check "one message is fetched" test "$(grep -c '^Fetched : [0-9]* 0 ' "$rsp")" -eq 1
road_list intray > intray.txt
check "the letter is filed" test "$(grep -c '^refno' intray.txt)" -eq 1
check "its one body part is the forwarded letter" grep -q '^  Body 1: ipm' intray.txt
check "nothing waits to be resumed" test ! -e "$(road_store_dir)/pending.flg"
road_list forwarded > forwarded.txt
for subject in Djup Niv1 Niv2; do
  check "the forwarded message $subject is filed" grep -qx "  Subject: $subject" forwarded.txt
done
# The fourth level, which dorn wrote as "*** DELETED ***".
check "the level past the limit is not filed" lacks forwarded.txt 'Subject: Niv3'
check "it has its stand-in" grep -qx '  Subject: <<Forwarded message deleted>>' forwarded.txt
road_tool ua-verify > verify.txt
check "the store verifies without a problem" grep -qx "0 problems" verify.txt
