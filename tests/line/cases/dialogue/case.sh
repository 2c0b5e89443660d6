# The modem dialogue of the sample scripts and the sample Hayes profile,
# with its repeats and restarts, each run ending with the hang-up.
. "$DORN_LINE_LIB"
line_store_users
line_modem_profile
printf '%s\r\n' 'LIST : NEW' > dorn.cmd

# dial_session RSP DIALS SIMNET-ARGS...: one session over the modem, in
# which the number is dialled DIALS times and the modem is hung up once.
dial_session() {
  local rsp=$1 dials=$2
  shift 2
  line_net_start --modem "$@"
  line_dorn dorn.cmd "$rsp"
  line_net_stop
  check "$dials dials (got $(figure dials))" test "$(figure dials)" = "$dials"
  check "one hang-up (got $(figure hang-ups))" test "$(figure hang-ups)" = 1
}

# Every dial is answered ERROR. The sample's dial interaction, made to fail
# on ERROR and not to start the script over: with its two repeats the
# number is dialled three times, then the line goes down and the modem is
# hung up.
cp connect.scr connect.sample
sed -i 's/^\(Interaction3=Dial,[^,]*,[^,]*,"CONNECT",\)"BUSY",2,1/\1"ERROR",2,0/' connect.scr
check "the dial interaction fails on ERROR without a restart" grep -q '^Interaction3=Dial,.*"ERROR",2,0' connect.scr
dial_session error.rsp 3 --dial-failures 100 --fail-answer ERROR
check "the ERROR answer fails the dial three times" test "$(log_count 3004:0007 Dial)" = 3
check "the modem is reset once" test "$(log_count 3004:0006 Reset)" = 1
check "the hang-up interaction succeeds" test "$(log_count 3004:0006 Hangup)" = 1
check "no link frame is sent (got $(figure 'frames sent'))" test "$(figure 'frames sent')" = 0
check "the failed connection is an Aborted line" grep -q '^Aborted : 3023:0200 ' error.rsp
check "no logon line" lacks error.rsp 'Logon'
check "the session exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1

# The sample scripts as they stand: two BUSY answers are repeats of the
# dial; the third dial connects, the session runs, and the modem is hung
# up at the end.
cp connect.sample connect.scr
dial_session busy.rsp 3 --dial-failures 2 --fail-answer BUSY
check "two dials fail" test "$(log_count 3004:0007 Dial)" = 2
check "the third dial succeeds" test "$(log_count 3004:0006 Dial)" = 1
check "the session binds" grep -q '^Logon : "anna" 0 (OK)' busy.rsp
check "the list is answered" grep -q '^Listed : ' busy.rsp
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0

# A line that is always busy: each run of the script dials three times and
# the script is started over until its three attempts are used up.
dial_session restart.rsp 9 --dial-failures 100 --fail-answer BUSY
check "the modem is reset at each of the three attempts" test "$(log_count 3004:0006 Reset)" = 3
check "the failed connection is an Aborted line" grep -q '^Aborted : 3023:0200 ' restart.rsp
check "the session exits with 1 (got $SESSION_RC)" test "$SESSION_RC" -eq 1
