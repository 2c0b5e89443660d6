# The store answers one operation with a well-framed value that does not
# decode: that operation ends with its error line (at once when its result
# cannot be read, else when the answer time limit runs out), the session
# goes on with the next operation and ends with an unbind; the run exits with
# 1, as a run in which an operation failed.
me=$SESSION_ADDRESS
printf 'Text.\r\n' > text.txt
printf '%s\r\n' 'LOCAL_ID = "trasig"' "PRIMARY = \"$me\"" 'SUBJECT = "Svar"' \
  'BODYPART = IA5TEXT text.txt' "P7_RECIPIENT = \"$me\" ND" > brev.msg
printf '%s\r\n' 'SUBMIT : brev.msg' 'LIST : NEW in' 'FETCH : 1 in' 'LIST : NEW in' > dorn.cmd
session_profile P7_Operation_Timeout=2
for kind in garbage short-length deep-nesting unknown-invoke-id wrong-tag; do
  for n in 1 2 3; do
    rm -f in/*
    store_start --fault "malformed-answer=$n:$kind"
    session_dorn dorn.cmd dorn.rsp anna
    store_stop
    cp dorn.rsp "$kind-$n.rsp"
    check "$kind answer to operation $n: the session exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
    golden "$kind-$n.rsp" "$kind-$n.rsp.golden"
  done
done
# The capture holds the bind's password as P7 carries it: the owner's only.
check "the capture is the owner's only (mode $(stat -c %a "$SESSION_PCAP"))" \
  test "$(stat -c %a "$SESSION_PCAP")" = 600
