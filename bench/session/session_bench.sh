#!/usr/bin/env bash
# Payload throughput of whole sessions over a slow line: BENCH_MESSAGES
# (40) messages of BENCH_SIZE (4096) octets are put into the simulated store
# over a fast line, then fetched in one session over a line of BENCH_BAUD
# (9600) bit/s, paced by pace.py between dorn and simnet. Four runs, each
# printed as the payload throughput's share of the line's speed at 10 bits
# per octet: the defaults and the shipped line settings
# (comm/lower/scripts/quorvat.ini), each on a clean line and on a noisy one
# (BENCH_NOISE: simnet's fault options), and the shipped settings' figures
# as ratios to the defaults'. BENCH_SETTINGS (KEY=VALUE ...) replaces the
# shipped settings, for trying others. Beside the body's share each run
# prints the share of the whole content (P2 heading and body, the header
# files' CONTENT_LENGTH); the body's is the figure against the target.
# BENCH_RUNS names the runs to make (default "defaults-clean shipped-clean
# defaults-noisy shipped-noisy"). BENCH_CAPTURE=DIR keeps each run's
# capture (DIR/RUN.pcap, simnet's TPDUs) and the pacer's count
# (DIR/RUN.pace) and prints where the octets of a fetched message go
# (breakdown.py). The programs come from the SESSION_* settings of
# session_lib.sh.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../tests/session/session_lib.sh
. "$root/tests/session/session_lib.sh"
count=${BENCH_MESSAGES:-40}
size=${BENCH_SIZE:-4096}
baud=${BENCH_BAUD:-9600}
noise=${BENCH_NOISE:---corrupt 0.02 --drop 0.01 --seed 5}
SESSION_TIMEOUT=${BENCH_TIMEOUT:-7200}
runs=${BENCH_RUNS:-defaults-clean shipped-clean defaults-noisy shipped-noisy}
capture=${BENCH_CAPTURE:-}
if [ -n "$capture" ]; then
  mkdir -p "$capture" || exit 1
  capture=$(cd "$capture" && pwd)
fi
# The keys of the shipped sample that shape the traffic (not the device,
# its rate or the dialogue scripts).
tuning_keys='^(Transport_Max_TPDU|APSlink_[A-Za-z0-9_]*|APSnet_[A-Za-z_]*|Outstanding_Operations|Max_Fetch)='
if [ -n "${BENCH_SETTINGS:-}" ]; then
  read -r -a shipped <<< "$BENCH_SETTINGS"
else
  mapfile -t shipped < <(sed -n 's/\r$//; /^;/d; p' "$root/comm/lower/scripts/quorvat.ini" | grep -E "$tuning_keys")
fi
pacer=""
cleanup() {
  [ -n "$pacer" ] && kill "$pacer" 2>/dev/null && wait "$pacer" 2>/dev/null
  pacer=""
  session_end
}
trap cleanup EXIT

# run_fetch NAME LABEL NOISE-ARGS KEY=VALUE...: one fetch session; prints
# its figures and leaves the share of the line in $share.
share=0
run_fetch() {
  local name=$1 label=$2 faults=$3
  shift 3
  share=0
  case " $runs " in *" $name "*) ;; *) return 0 ;; esac
  session_begin || return 1
  local work=$SESSION_WORK kv transparency=8
  printf '%s | %s\n' "$SESSION_ADDRESS" "$SESSION_MS_PASSWORD" > "$work/store-users.txt"
  for kv in "$@"; do
    session_profile "$kv"
    case $kv in APSlink_Transparency=*) transparency=${kv#*=} ;; esac
  done
  : > "$work/submit.cmd"
  local n
  for n in $(seq 1 "$count"); do
    head -c "$size" /dev/urandom > "$work/body$n.bin"
    printf '%s\r\n' "LOCAL_ID = \"bench-$n\"" "PRIMARY = \"$SESSION_ADDRESS\"" "SUBJECT = \"Last $n\"" \
      "BODYPART = BILATERALLY_DEFINED body$n.bin" "P7_RECIPIENT = \"$SESSION_ADDRESS\" ND" > "$work/m$n.msg"
    printf 'SUBMIT : m%d.msg\r\n' "$n" >> "$work/submit.cmd"
  done
  printf 'FETCH : NEW in\r\n' > "$work/fetch.cmd"
  local pcap=()
  [ -n "$capture" ] && pcap=(--pcap "$capture/$name.pcap")
  # shellcheck disable=SC2086 # the fault options are words
  session_net_start --store "$work/store-users.txt" --transparency "$transparency" \
    --line-rate "$baud" $faults "${pcap[@]}" || return 1
  session_dorn submit.cmd submit.rsp "$SESSION_USER"
  local submitted
  submitted=$(grep -c '^Submitted : "bench-[0-9]*" 0 ' "$work/submit.rsp")
  [ "$submitted" -eq "$count" ] || { echo "$label: only $submitted of $count submitted (exit code $SESSION_RC)"; return 1; }

  python3 "$here/pace.py" "$SESSION_DEVICE" "$baud" > "$work/pace.out" &
  pacer=$!
  local _
  for _ in $(seq 100); do [ -s "$work/pace.out" ] && break; sleep 0.05; done
  local paced
  paced=$(head -1 "$work/pace.out")
  [ -e "$paced" ] || { echo "$label: the pacer gave no line"; return 1; }
  sed -i '/^Device=/d' "$work/quorvat.ini"
  session_profile "Device=$paced"

  local start end
  start=$(date +%s.%N)
  session_dorn fetch.cmd fetch.rsp "$SESSION_USER"
  end=$(date +%s.%N)
  kill -INT "$pacer"; wait "$pacer"; pacer=""
  local fetched payload=0 content=0 hdr part length
  fetched=$(grep -c '^Fetched : [0-9]* 0 ' "$work/fetch.rsp" 2>/dev/null)
  for hdr in $(sed -n 's/^Fetched : [0-9]* 0 ([^)]*) \(.*\.hdr\)\r$/\1/p' "$work/fetch.rsp" | tr '\\' /); do
    part="$work/${hdr%hdr}001"
    [ -f "$part" ] && payload=$((payload + $(stat -c %s "$part")))
    length=$(sed -n 's/^CONTENT_LENGTH = \([0-9]*\)\r$/\1/p' "$work/$hdr" 2>/dev/null)
    content=$((content + ${length:-0}))
  done
  share=$(awk -v p="$payload" -v s="$start" -v e="$end" -v b="$baud" 'BEGIN { printf "%.3f", p * 10 / (e - s) / b }')
  printf '%-18s %3d of %d fetched, %8d payload octets in %6.1f s: %s of %d bit/s (%s; %s)\n' \
    "$label" "$fetched" "$count" "$payload" "$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" \
    "$share" "$baud" "$(tail -1 "$work/pace.out")" "$(session_dorn_cpu) s of dorn's processor time"
  awk -v c="$content" -v s="$start" -v e="$end" -v b="$baud" 'BEGIN {
    printf "%-18s whole content (P2 heading and body) %d octets: %.3f of the line\n", "", c, c * 10 / (e - s) / b }'
  session_net_stop
  if [ -n "$capture" ]; then
    cp "$work/pace.out" "$capture/$name.pace"
    BREAKDOWN_TRANSPARENCY=$transparency python3 "$here/breakdown.py" "$capture/$name.pcap" "$capture/$name.pace" |
      sed 's/^/    /'
  fi
  session_end
  [ "$fetched" = "$count" ]
}

echo "fetching $count messages of $size octets over a line of $baud bit/s"
echo "shipped settings: ${shipped[*]}"
echo "noisy line: simnet $noise"
ok=0
run_fetch defaults-clean "defaults, clean" "" || ok=1
d_clean=$share
run_fetch shipped-clean "shipped, clean" "" "${shipped[@]}" || ok=1
s_clean=$share
run_fetch defaults-noisy "defaults, noisy" "$noise" || ok=1
d_noisy=$share
run_fetch shipped-noisy "shipped, noisy" "$noise" "${shipped[@]}" || ok=1
s_noisy=$share
awk -v a="$s_clean" -v b="$d_clean" -v c="$s_noisy" -v d="$d_noisy" 'BEGIN {
  clean = 0; noisy = 0
  if (b > 0) clean = a / b
  if (d > 0) noisy = c / d
  printf "shipped against defaults: clean line %.2f times, noisy line %.2f times\n", clean, noisy
  printf "shipped settings on a clean line: %.3f of the line (target 0.90)\n", a
}'
exit $ok
