# A letter that forwards a message that forwards a message, three levels
# deep (the most a submission may nest): dorn writes every forwarded
# message as a header file of its own that names the next, each with its
# text.
me=$SESSION_ADDRESS
printf 'Niv\xe5 %s\r\n' 0 > t0.txt
for level in 1 2 3; do
  printf 'Niv\xe5 %s\r\n' "$level" > "t$level.txt"
  {
    printf '%s\r\n' "MESSAGE_ID = <fwd-$level*$me>" "SUBJECT = \"Niv$level\"" "BODYPART = IA5TEXT t$level.txt"
    [ "$level" -lt 3 ] && printf '%s\r\n' "BODYPART = FORWARDED f$((level + 1)).fwd"
  } > "f$level.fwd"
done
printf '%s\r\n' \
  'LOCAL_ID = "fwd-0"' \
  "PRIMARY = \"$me\"" \
  'SUBJECT = "Vidare"' \
  'BODYPART = IA5TEXT t0.txt' \
  'BODYPART = FORWARDED f1.fwd' \
  "P7_RECIPIENT = \"$me\"" > fwd.msg
printf '%s\r\n' 'SUBMIT : fwd.msg' 'FETCH : NEW in' > dorn.cmd

store_start
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden

# The chain of header files: each forwarded message names the next.
file=$(fetched_header dorn.rsp 1)
check "the letter's header file is named" test -n "$file"
for level in 1 2 3; do
  next=$(sed -n 's/^BODYPART = FORWARDED \(.*\)\r$/\1/p' "$SESSION_WORK/$file" | tr '\\' /)
  check "level $level is a header file of its own ($next)" test -f "$SESSION_WORK/$next"
  check "level $level holds its own text" grep -q "^BODYPART = IA5TEXT " "$SESSION_WORK/$next"
  file=$next
done
check "the third level is the last" lacks "$file" 'BODYPART = FORWARDED'
check "the third level's subject is there" contains "$file" 'SUBJECT = "Niv3"'
text=$(sed -n 's/^BODYPART = IA5TEXT \(.*\)\r$/\1/p' "$SESSION_WORK/$file" | tr '\\' /)
check "the third level's text is the text sent" cmp -s "$SESSION_WORK/$text" t3.txt
p7_operations "$SESSION_PCAP" "bind submit list fetch unbind"
