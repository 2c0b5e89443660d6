# The line comes up through the sample dialogue scripts and the Hayes modem
# profile's strings: the first dial is answered BUSY and dialled again, the
# session runs, and the disconnect script hangs the modem up.
cp "$SESSION_SOURCE/comm/lower/scripts/connect.scr" "$SESSION_SOURCE/comm/lower/scripts/disconnect.scr" .
sed -n 's/^\(MODEM_[A-Z_]*=.*\)$/\1/p' "$SESSION_SOURCE/comm/lower/scripts/hayes.mod" | tr -d '\r' > modem.keys
while read -r kv; do session_profile "$kv"; done < modem.keys
session_profile Connect1=connect.scr Disconnect1=disconnect.scr PAD_TLF=0201234567
printf '%s\r\n' 'LIST : NEW' > dorn.cmd

store_start --modem --dial-failures 1 --fail-answer BUSY
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "the session over the modem exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
figure() { sed -n "s/.*$1 \([0-9]*\).*/\1/p" net.out | head -1; }
check "the modem was dialled twice (got $(figure dials))" test "$(figure dials)" = 2
check "the modem was hung up (got $(figure hang-ups))" test "$(figure hang-ups)" = 1
check "the log tells of the failed dial" grep -q 'Interaction Dial failed' dorn.log
check "the log names the dial number's key, not the number" \
  test -n "$(grep -F 'P3 (PAD_TLF)' dorn.log)" -a -z "$(grep -F 0201234567 dorn.log window.txt)"
p7_operations "$SESSION_PCAP" "bind list unbind"
