# Local commands only: no connection is made. Users are created, read and
# changed; unknown keywords are warned about; an error aborts the file.
printf '%s\r\n' \
  'TEXT-FORMAT : ansi' \
  'DISPLAY : anything at all' \
  'CREATEUSER : "bertil" "Losen1" "C=SE;ADMD= ;PRMD=SIMSTORE;S=Lind;G=Bertil" "msBertil1" "SE"' \
  'CREATEUSER : "bertil" "Losen1" "C=SE;ADMD= ;PRMD=SIMSTORE;S=Lind;G=Bertil" "msBertil1" "SE"' \
  'CREATEUSER : "cecilia" "Losen2" "C=SE;ADMD= ;PRMD=SIMSTORE;S=Ek" "ms_not*printable" "SE"' \
  'READUSER : "bertil" "Losen1"' \
  'READUSER : "bertil" "fel"' \
  'READUSER : "cecilia" "Losen2"' \
  'FROBNICATE : x' \
  'MODIFYUSER : "" "" "" "EN"' \
  'READUSER : "anna" "Hemlig42"' > local.cmd
session_dorn local.cmd local.rsp anna
check "local commands exit with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden local.rsp local.rsp.golden
check "no connection is made" test ! -s "$SESSION_WORK/net.out"

# An error in the first pass: the ERROR line without the over-long
# password, its exit code, nothing after it.
long=msDavid$(printf 'x%.0s' $(seq 60))
printf '%s\r\n' \
  "CREATEUSER : \"david\" \"Losen3\" \"C=SE;ADMD= ;PRMD=SIMSTORE;S=Dahl\" \"$long\" \"SE\"" \
  'READUSER : "bertil" "Losen1"' > error.cmd
session_dorn error.cmd error.rsp
check "an over-long message-store password exits with 2 (got $SESSION_RC)" test "$SESSION_RC" -eq 2
golden error.rsp error.rsp.golden

check "no password is in a response file or the window" \
  test -z "$(grep -lF -e Hemlig42 -e Losen1 -e msBertil1 -e Losen3 -e anna-ms-1 -e msDavid \
             "$SESSION_WORK"/*.rsp "$SESSION_WORK/window.txt" "$SESSION_WORK/dorn.log")"
