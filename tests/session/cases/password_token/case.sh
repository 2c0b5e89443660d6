# A password field of a local command that is not a quoted text: the ERROR
# line names the position but not the token, since the token is a password.
printf '%s\r\n' \
  'CREATEUSER : "david" Losen3 "C=SE;ADMD= ;PRMD=SIMSTORE;S=Dahl" "msDavid1" "SE"' > error.cmd
session_dorn error.cmd error.rsp
check "an unquoted password exits with 2 (got $SESSION_RC)" test "$SESSION_RC" -eq 2
golden error.rsp error.rsp.golden
printf '%s\r\n' 'READUSER : "anna" Hemlig42' > read.cmd
session_dorn read.cmd read.rsp
check "an unquoted READUSER password exits with 2 (got $SESSION_RC)" test "$SESSION_RC" -eq 2
check "no password is in a response file, the window or the log" \
  test -z "$(grep -lF -e Losen3 -e Hemlig42 "$SESSION_WORK"/*.rsp "$SESSION_WORK/window.txt" "$SESSION_WORK/dorn.log")"
