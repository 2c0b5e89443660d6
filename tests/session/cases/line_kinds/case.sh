# The line kinds of the response file that the other cases do not show:
# empty results, errors of the store for single sequence numbers, an
# include with a response file of its own, a non-receipt notification,
# delivery and non-delivery reports, a change of password, an error in the
# second pass; a refused logon, a refused submission, an unknown attribute
# name and a warning after an operation, each in a run of its own.
me=$SESSION_ADDRESS
bo='G=Bo;S=Ek;O=Telbrix;P=TBX;A= ;C=SE'
nobody='G=Ingen;S=Alls;O=Telbrix;P=TBX;A= ;C=SE'
printf 'Till Bo.\r\n' > text.txt
printf '%s\r\n' \
  'LOCAL_ID = "till-bo"' "PRIMARY = \"$bo\"" "COPY = \"$nobody\"" 'SUBJECT = "Rapporter"' \
  'BODYPART = IA5TEXT text.txt' "P7_RECIPIENT = \"$bo\" DN" "P7_RECIPIENT = \"$nobody\"" > bo.msg
printf '%s\r\n' \
  'LOCAL_ID = "nrn-1"' 'TYPE = NON-RECEIPT' "PRIMARY = \"$me\"" \
  "SUBJECT_IPN = <brev-9*$me>" 'REASON = DISCARDED' 'DISCARD_REASON = EXPIRED' \
  "P7_RECIPIENT = \"$me\" ND" > nrn.msg
mkdir -p sub
printf '%s\r\n' 'LIST : NEW' 'DELETE : 98' > sub/sub.cmd
printf '%s\r\n' \
  'LIST : NEW' \
  'INCLUDE : sub\sub.cmd sub\sub.rsp' \
  'FETCH : NEW' \
  'DELETE : NEW' \
  'FETCH : 99' \
  'DELETE : 99' \
  'SUBMIT : bo.msg' \
  'SUBMIT : nrn.msg' \
  'FETCH : DELIVERED_REPORT DELETE in' \
  'FETCH : IPN DELETE in' \
  'FETCH : NEW nodir' \
  'LIST : NEW' > dorn.cmd

store_start
session_dorn dorn.cmd dorn.rsp anna "$(printf '%s\n%s' "$SESSION_PASSWORD" 'anna-ms-new')"
check "the run with an error in the second pass exits with 3 (got $SESSION_RC)" test "$SESSION_RC" -eq 3
golden dorn.rsp dorn.rsp.golden
golden sub/sub.rsp sub.rsp.golden
check "the new message-store password is in no file of the run" \
  test -z "$(grep -rlaF anna-ms-new "$SESSION_WORK")"
# The new password is the user's now: the next bind uses it.
printf '%s\r\n' 'LIST : NEW' > again.cmd
session_dorn again.cmd again.rsp anna
check "the next session binds with the new password" contains again.rsp 'Logon : "anna" 0 (OK)'
store_stop
# Later stores know the new password.
sed -i "s/| $SESSION_MS_PASSWORD\$/| anna-ms-new/" store-users.txt
p7_operations "$SESSION_PCAP" "bind register list list delete list list fetch delete submit submit list fetch delete list fetch delete unbind bind list unbind"

# A refused logon: one Logon line, exit code 1, nothing else.
store_start --fault bind-refused
session_dorn again.cmd refused.rsp anna
store_stop
check "a refused logon exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
golden refused.rsp refused.rsp.golden

# A refused submission: the Submitted line with the error's status.
printf '%s\r\n' 'SUBMIT : bo.msg' 'LIST : NEW' > submit.cmd
store_start --fault operation-error=1:1
session_dorn submit.cmd submit.rsp anna
store_stop
check "a refused submission leaves exit code 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden submit.rsp submit.rsp.golden

# A word after an operation that is no keyword: a WARNING, the run goes on.
printf '%s\r\n' 'LIST : NEW' 'FROBNICATE : x' 'LIST : NEW' > warn.cmd
store_start
session_dorn warn.cmd warn.rsp anna
store_stop
check "a warning leaves exit code 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden warn.rsp warn.rsp.golden

# An unknown attribute name in the profile: FATAL-ERROR before any connection.
session_profile 'P7_Fetch_Attributes=ContentLength Colour'
session_dorn again.cmd fatal.rsp anna
check "an unknown attribute name exits with 2 (got $SESSION_RC)" test "$SESSION_RC" -eq 2
golden fatal.rsp fatal.rsp.golden
