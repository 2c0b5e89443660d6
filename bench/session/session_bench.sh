#!/usr/bin/env bash
# Payload throughput of a whole session over a slow line: BENCH_MESSAGES
# (200) messages of BENCH_SIZE (4096) octets are put into the simulated
# store over a fast line, then fetched in one session over a line of
# BENCH_BAUD (9600) bit/s, paced by pace.py between dorn and simnet. Prints
# the payload throughput as a share of the line's speed at 10 bits per
# octet. The programs come from the SESSION_* settings of session_lib.sh.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../tests/session/session_lib.sh
. "$root/tests/session/session_lib.sh"
count=${BENCH_MESSAGES:-200}
size=${BENCH_SIZE:-4096}
baud=${BENCH_BAUD:-9600}
SESSION_TIMEOUT=${BENCH_TIMEOUT:-7200}
pacer=""
cleanup() {
  [ -n "$pacer" ] && kill "$pacer" 2>/dev/null && wait "$pacer" 2>/dev/null
  session_end
}
trap cleanup EXIT
session_begin || exit 1
work=$SESSION_WORK
printf '%s | %s\n' "$SESSION_ADDRESS" "$SESSION_MS_PASSWORD" > "$work/store-users.txt"

# The messages: one body part of exactly $size octets each.
: > "$work/submit.cmd"
for n in $(seq 1 "$count"); do
  head -c "$size" /dev/urandom > "$work/body$n.bin"
  printf '%s\r\n' "LOCAL_ID = \"bench-$n\"" "PRIMARY = \"$SESSION_ADDRESS\"" "SUBJECT = \"Last $n\"" \
    "BODYPART = BILATERALLY_DEFINED body$n.bin" "P7_RECIPIENT = \"$SESSION_ADDRESS\" ND" > "$work/m$n.msg"
  printf 'SUBMIT : m%d.msg\r\n' "$n" >> "$work/submit.cmd"
done
printf 'FETCH : NEW in\r\n' > "$work/fetch.cmd"

session_net_start --store "$work/store-users.txt" || exit 1
echo "submitting $count messages of $size octets over the unpaced line..."
session_dorn submit.cmd submit.rsp "$SESSION_USER"
submitted=$(grep -c '^Submitted : "bench-[0-9]*" 0 ' "$work/submit.rsp")
[ "$submitted" -eq "$count" ] || { echo "only $submitted of $count submitted (exit code $SESSION_RC)"; exit 1; }

# The paced line between dorn and simnet's line.
python3 "$here/pace.py" "$SESSION_DEVICE" "$baud" > "$work/pace.out" &
pacer=$!
for _ in $(seq 100); do [ -s "$work/pace.out" ] && break; sleep 0.05; done
paced=$(head -1 "$work/pace.out")
[ -e "$paced" ] || { echo "the pacer gave no line"; exit 1; }
sed -i '/^Device=/d' "$work/quorvat.ini"
session_profile "Device=$paced"

echo "fetching them over a line of $baud bit/s..."
start=$(date +%s.%N)
session_dorn fetch.cmd fetch.rsp "$SESSION_USER"
end=$(date +%s.%N)
kill -INT "$pacer"; wait "$pacer"; pacer=""
fetched=$(grep -c '^Fetched : [0-9]* 0 ' "$work/fetch.rsp" 2>/dev/null)
payload=0
for hdr in $(sed -n 's/^Fetched : [0-9]* 0 ([^)]*) \(.*\.hdr\)\r$/\1/p' "$work/fetch.rsp" | tr '\\' /); do
  part="$work/${hdr%hdr}001"
  [ -f "$part" ] && payload=$((payload + $(stat -c %s "$part")))
done
echo "exit code $SESSION_RC; $fetched of $count messages fetched, $payload payload octets"
echo "line: $(tail -1 "$work/pace.out")"
awk -v p="$payload" -v s="$start" -v e="$end" -v b="$baud" 'BEGIN {
  t = e - s
  printf "session time %.1f s, payload %.0f bit/s = %.3f of %d bit/s (10 bits per octet)\n",
         t, p * 10 / t, p * 10 / t / b, b
}'
[ "$fetched" = "$count" ]
