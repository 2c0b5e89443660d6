# A session over a 4800 bit/s line (a pacer between simnet and dorn) with
# frames of seconds on the line: simnet's poll timer waits for them, so no
# frame is sent twice and the session is what a fast line gives.
me=$SESSION_ADDRESS
for line in $(seq 1 120); do printf 'Rad %d av ett brev over en langsam linje.\r\n' "$line"; done > text.txt
printf '%s\r\n' 'LOCAL_ID = "langsam"' "PRIMARY = \"$me\"" 'SUBJECT = "Langsam"' \
  'BODYPART = IA5TEXT text.txt' "P7_RECIPIENT = \"$me\" ND" > brev.msg
printf '%s\r\n' 'SUBMIT : brev.msg' 'FETCH : NEW DELETE in' > dorn.cmd

store_start --line-rate 4800
/usr/bin/python3 "$SESSION_SOURCE/bench/session/pace.py" "$SESSION_DEVICE" 4800 > pace.out 2>&1 &
pacer=$!
for _ in $(seq 100); do [ -s pace.out ] && break; sleep 0.05; done
paced=$(head -1 pace.out)
if [ -n "$SESSION_EMULATOR" ]; then
  wine_port_map "$SESSION_EMULATOR" "$SESSION_PORT" "$paced"
else
  sed -i '/^Device=/d' quorvat.ini
  session_profile "Device=$paced"
fi
session_dorn dorn.cmd dorn.rsp anna
kill -TERM "$pacer" 2>/dev/null
wait "$pacer" 2>/dev/null
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
hdr=$(fetched_header dorn.rsp 1)
check "the letter arrives whole" cmp -s "${hdr%hdr}001" text.txt
figure() { sed -n "s/.*$1 \([0-9]*\).*/\1/p" net.out | head -1; }
check "simnet sent no frame twice (retransmitted $(figure retransmitted), polls $(figure polls))" \
  test "$(figure retransmitted)" -eq 0
check "dorn saw no sequence error" test -z "$(grep '3003:0201' dorn.log)"
