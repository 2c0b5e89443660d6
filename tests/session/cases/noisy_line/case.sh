# A whole session over a line that corrupts and drops frames both ways and
# goes busy now and then: the response file is what a clean line gives, and
# every message arrives whole.
me=$SESSION_ADDRESS
: > dorn.cmd
for n in 1 2 3 4; do
  for line in $(seq 1 $((30 * n))); do printf 'Rad %d av brev %d over en dalig linje.\r\n' "$line" "$n"; done > "text$n.txt"
  printf '%s\r\n' "LOCAL_ID = \"brus-$n\"" "PRIMARY = \"$me\"" "SUBJECT = \"Brus $n\"" \
    "BODYPART = IA5TEXT text$n.txt" "P7_RECIPIENT = \"$me\" ND" > "brev$n.msg"
  printf 'SUBMIT : brev%d.msg\r\n' "$n" >> dorn.cmd
done
printf '%s\r\n' 'FETCH : NEW DELETE in' >> dorn.cmd

# Each fault makes the link send again every frame still unacknowledged, so
# with the default of four sends a frame can run out of them where a few
# faults fall close together. The order of the line's random choices
# follows the timing of the two sides, so that would fail now and then: the
# case allows ten, as the line's own transfer cases do. The link ending at
# its limit has cases of its own.
session_profile APSlink_N2=10
store_start --corrupt 0.03 --drop 0.03 --rnr 0.02
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
for n in 1 2 3 4; do
  hdr=$(fetched_header dorn.rsp "$n")
  check "message $n arrives whole" cmp -s "${hdr%hdr}001" "text$n.txt"
done
figure() { sed -n "s/.*$1 \([0-9]*\).*/\1/p" net.out | head -1; }
check "frames were corrupted ($(figure corrupted)) and dropped ($(figure dropped))" \
  test "$(figure corrupted)" -gt 0 -a "$(figure dropped)" -gt 0
p7_operations "$SESSION_PCAP" "bind submit submit submit submit list fetch fetch fetch fetch delete unbind"
