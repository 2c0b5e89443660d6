# A user whose own O/R address is empty (the simulated store lets the bind
# that names nobody into a mailbox): a fetched letter to other people that
# asks for a reply and a receipt marks none of its recipients as the
# user's own, and the letter asks the user for nothing.
. "$ROAD_LIB"
anna=$SESSION_ADDRESS
bo='G=Bo;S=Ek;O=Telbrix;P=TBX;A= ;C=SE'
session_add_user bo "$SESSION_PASSWORD" bo-ms-2 "$bo" SE
session_add_user tom "$SESSION_PASSWORD" "$SESSION_MS_PASSWORD" "" SE
printf 'Svara Bo.\r\n' > text.txt
printf '%s\r\n' 'LOCAL_ID = "till-bo"' "PRIMARY = \"$bo\" RE RN" "COPY = \"$anna\"" 'SUBJECT = "Till Bo"' \
  'BODYPART = IA5TEXT text.txt' "P7_RECIPIENT = \"$anna\"" > letter.msg
printf '%s\r\n' 'SUBMIT : letter.msg' > send.cmd

SESSION_USER=tom
road_store
store_start --fault "stranger-bind=$anna"
session_dorn send.cmd send.rsp bo
check "Bo sends the letter (got $SESSION_RC)" test "$SESSION_RC" -eq 0
road_session fetch
store_stop
check "the user without an address fetches (dornrun: $ROAD_RC)" test "$ROAD_RC" -eq 0
check "the letter is fetched" grep -q '^Fetched : 1 0 ' "$(road_store_dir)/dorn.rsp"
road_list intray > intray.txt
check "the letter is filed" grep -qx '  Subject: Till Bo' intray.txt
check "no reply is asked of the user" test "$(road_count 10)" -eq 0
road_tool ua-verify > verify.txt
check "the store verifies without a problem" grep -qx "0 problems" verify.txt
