# The command file of the session parameters ("Include-File"), included in
# every session: its two SUBMIT lines are carried out, the second refused by
# the store. The resume takes out of the file only the line that was done,
# so that the refused letter goes out with the next session, and keeps its
# other lines.
. "$ROAD_LIB"
me=$SESSION_ADDRESS
check "the store is made" road_store
store=$(road_store_dir)
printf 'Hej\r\n' > "$store/text.txt"
for id in ok refused; do
  printf '%s\r\n' "LOCAL_ID = \"$id-1\"" "PRIMARY = \"$me\"" "SUBJECT = \"$id\"" \
    'BODYPART = IA5TEXT text.txt' "P7_RECIPIENT = \"$me\"" > "$store/$id.msg"
done
printf '%s\r\n' 'SUBMIT : ok.msg' 'SUBMIT : refused.msg' 'LIST : NEW' > "$store/extra.cmd"
printf '[UA]\r\nInclude-File=extra.cmd\r\n' > ua.ini

# The second operation of the association (the second submission) fails.
store_start --fault operation-error=2
road_session -params ua.ini list
store_stop
check "dornrun ends with 0 (got $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat dornrun.out
check "the included file was carried out" grep -q '^Included : extra.cmd NONE 0 (OK)' "$store/dorn.rsp"
check "the first letter went out" grep -q '^Submitted : "ok-1" 0 (OK)' "$store/dorn.rsp"
check "the second was refused" grep -q '^Submitted : "refused-1" [1-9]' "$store/dorn.rsp"
tr -d '\r' < "$store/extra.cmd" > extra.txt
check "the included file keeps the refused letter and its other lines" \
  test "$(cat extra.txt)" = "$(printf 'SUBMIT : refused.msg\nLIST : NEW')"

store_start
road_session -params ua.ini list
store_stop
check "the next session ends with 0 (got $ROAD_RC)" test "$ROAD_RC" -eq 0
check "the refused letter goes out with it" grep -q '^Submitted : "refused-1" 0 (OK)' "$store/dorn.rsp"
check "the first letter is not sent again" test "$(grep -c '^Submitted : "ok-1"' "$store/dorn.rsp")" -eq 0
tr -d '\r' < "$store/extra.cmd" > extra.txt
check "now only its other lines are left" test "$(cat extra.txt)" = "LIST : NEW"
