# A letter with one large binary body part to the user's own address over
# APS link variant DORN_LINE_VARIANT in transparency DORN_LINE_TRANSPARENCY:
# submitted, delivered by the store to the same mailbox and fetched back,
# so that DORN_LINE_BYTES cross the line each way. Variant L runs on a
# noisy line: corrupted and dropped frames and busy spells of the far side.
# The body part and the faults of the line come from one seed, printed;
# DORN_LINE_SEED=N runs the case again with the same data and faults.
. "$DORN_LINE_LIB"
variant=${DORN_LINE_VARIANT:-L}
mode=${DORN_LINE_TRANSPARENCY:-8}
bytes=${DORN_LINE_BYTES:-1048576}
line_store_users
# 2048-octet TPDUs fill the link's 2050-octet frames with the two octets of
# the network layer; a short T1 keeps the recoveries of the noisy line short.
# Go-back-N sends every frame behind a lost one again, and each resend counts
# against that frame's limit: at the fault rates below a limit of 10 ended
# the link now and then (seed 560072078), 30 leaves room for the worst runs.
session_profile "APSlink_Protocol=$variant" "APSlink_Transparency=$mode" Transport_Max_TPDU=2048 \
  APSlink_T1=1 APSlink_N2=30
seed=$(line_seed)
faults=(--seed "$seed")
# The checks below want each kind of fault at least once: at these rates
# the chance that a 256 KiB transfer (some 300 frames) sees none of one
# kind is below 1 in 10,000 (at 0.02 it was 1 in 200 for busy spells).
[ "$variant" = L ] && faults+=(--corrupt 0.05 --drop 0.035 --rnr 0.04)

line_payload "$bytes" "$seed" > big.bin
me=$SESSION_ADDRESS
printf '%s\r\n' 'LOCAL_ID = "stor-1"' "PRIMARY = \"$me\"" 'SUBJECT = "Stor bilaga"' \
  'BODYPART = BILATERALLY_DEFINED big.bin' "P7_RECIPIENT = \"$me\"" > big.msg
printf '%s\r\n' 'SUBMIT : big.msg' 'FETCH : NEW' > dorn.cmd

line_net_start --variant "$variant" --transparency "$mode" "${faults[@]}"
start=$(now)
line_dorn dorn.cmd dorn.rsp
took=$(elapsed "$start" "$(now)")
line_net_stop
echo "variant $variant, transparency $mode, $bytes octets each way: ${took} s"
grep '^frames sent' net.out
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
check "the letter is submitted" grep -q '^Submitted : "stor-1" 0 (OK)' dorn.rsp
header=$(sed -n 's/^Fetched : [0-9]* 0 (OK) \(.*\.hdr\)\r\{0,1\}$/\1/p' dorn.rsp | head -1 | tr '\\' /)
check "the letter is fetched" test -n "$header"
part=${header%.hdr}.001
sent=$(sha256sum < big.bin | cut -d' ' -f1)
back=""
if [ -n "$header" ] && [ -f "$part" ]; then back=$(sha256sum < "$part" | cut -d' ' -f1); fi
check "the fetched body part is the one sent (sha256 $sent, fetched ${back:-none})" test "$sent" = "$back"
if [ "$variant" = L ]; then
  check "frames were corrupted (got $(figure corrupted))" test "$(figure corrupted)" -gt 0
  check "frames were dropped (got $(figure dropped))" test "$(figure dropped)" -gt 0
  check "the far side was busy (got $(figure 'busy spells'))" test "$(figure 'busy spells')" -gt 0
fi
