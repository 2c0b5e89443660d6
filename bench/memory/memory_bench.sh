#!/usr/bin/env bash
# Peak memory of dorn fetching long messages: for each size of BENCH_SIZES
# (1, 2 and 4 MiB) one message of that many random octets is put into the
# simulated store, then fetched in a session of its own, and dorn's peak
# resident size is taken from the rusage of the ended process. The figure
# is the peak above dorn's idle size (a session that logs on and finds
# nothing to fetch), against the target of 3 MB for a message of 1 MiB, and
# the growth per MiB between the smallest and the largest message. The line
# is a pseudo-terminal at full speed (BENCH_SETTINGS: more KEY=VALUE line
# settings; the shipped ones of comm/lower/scripts/quorvat.ini are run
# too). A last session fetches BENCH_BATCH (5) messages of 1 MiB. Every
# fetched body part is compared with what was sent. The programs come from
# the SESSION_* settings of session_lib.sh, BENCH_PEAK_RSS is
# bench_peak_rss.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../tests/session/session_lib.sh
. "$root/tests/session/session_lib.sh"
read -r -a sizes <<< "${BENCH_SIZES:-1048576 2097152 4194304}"
batch=${BENCH_BATCH:-5}
SESSION_TIMEOUT=${BENCH_TIMEOUT:-900}
tuning_keys='^(Transport_Max_TPDU|APSlink_[A-Za-z0-9_]*|APSnet_[A-Za-z_]*|Outstanding_Operations|Max_Fetch)='
mapfile -t shipped < <(sed -n 's/\r$//; /^;/d; p' "$root/comm/lower/scripts/quorvat.ini" | grep -E "$tuning_keys")
extra=()
[ -n "${BENCH_SETTINGS:-}" ] && read -r -a extra <<< "$BENCH_SETTINGS"
trap session_end EXIT

# fetch_peak COUNT SIZE KEY=VALUE...: a session that submits COUNT messages
# of SIZE octets and one that fetches them; leaves dorn's peak resident
# size (KiB) of the fetch in $peak. Fails when a message did not come back
# whole.
peak=0
fetch_peak() {
  local count=$1 size=$2 kv transparency=8 n
  shift 2
  session_begin || return 1
  local work=$SESSION_WORK
  printf '%s | %s\n' "$SESSION_ADDRESS" "$SESSION_MS_PASSWORD" > "$work/store-users.txt"
  for kv in "$@"; do
    session_profile "$kv"
    case $kv in APSlink_Transparency=*) transparency=${kv#*=} ;; esac
  done
  : > "$work/submit.cmd"
  for n in $(seq 1 "$count"); do
    head -c "$size" /dev/urandom > "$work/body$n.bin"
    printf '%s\r\n' "LOCAL_ID = \"mem-$n\"" "PRIMARY = \"$SESSION_ADDRESS\"" "SUBJECT = \"Lang $n\"" \
      "BODYPART = BILATERALLY_DEFINED body$n.bin" "P7_RECIPIENT = \"$SESSION_ADDRESS\" ND" > "$work/m$n.msg"
    printf 'SUBMIT : m%d.msg\r\n' "$n" >> "$work/submit.cmd"
  done
  printf 'FETCH : NEW in\r\n' > "$work/fetch.cmd"
  session_net_start --store "$work/store-users.txt" --transparency "$transparency" || return 1
  if [ "$count" -gt 0 ]; then
    session_dorn submit.cmd submit.rsp "$SESSION_USER"
    local submitted
    submitted=$(grep -c '^Submitted : "mem-[0-9]*" 0 ' "$work/submit.rsp")
    [ "$submitted" -eq "$count" ] || { echo "only $submitted of $count submitted (exit code $SESSION_RC)"; return 1; }
  fi
  local rc=0
  printf '%s\n' "$SESSION_PASSWORD" |
    (cd "$work" && timeout -s TERM -k 20 "$SESSION_TIMEOUT" "$BENCH_PEAK_RSS" "$work/peak.txt" \
      "$SESSION_DORN" -v -path "$work" fetch.cmd fetch.rsp "$SESSION_USER") > "$work/window.txt" 2>&1 || rc=$?
  peak=$(cat "$work/peak.txt" 2>/dev/null || echo 0)
  session_net_stop
  local fetched same=0 hdr part
  fetched=$(grep -c '^Fetched : [0-9]* 0 ' "$work/fetch.rsp" 2>/dev/null)
  for hdr in $(sed -n 's/^Fetched : [0-9]* 0 ([^)]*) \(.*\.hdr\)\r$/\1/p' "$work/fetch.rsp" | tr '\\' /); do
    part="$work/${hdr%hdr}001"
    for n in $(seq 1 "$count"); do
      if cmp -s "$part" "$work/body$n.bin"; then same=$((same + 1)); break; fi
    done
  done
  session_end
  if [ "$rc" -ne 0 ] || [ "$fetched" != "$count" ] || [ "$same" != "$count" ]; then
    echo "fetch of $count x $size octets: exit code $rc, $fetched fetched, $same whole"
    return 1
  fi
}

# run LABEL KEY=VALUE...: the idle session, each size, the batch.
ok=0
run() {
  local label=$1 idle first_size=0 first_peak=0 size above
  shift
  echo "$label: $*"
  fetch_peak 0 0 "$@" || { ok=1; return; }
  idle=$peak
  printf '  %-22s %8d KiB peak\n' "idle (nothing to fetch)" "$idle"
  for size in "${sizes[@]}"; do
    fetch_peak 1 "$size" "$@" || { ok=1; continue; }
    above=$((peak - idle))
    printf '  %-22s %8d KiB peak, %7d KiB above idle (%.2f KiB per KiB of message)\n' \
      "1 message of $((size / 1024)) KiB" "$peak" "$above" "$(awk -v a="$above" -v s="$size" 'BEGIN { print a * 1024 / s }')"
    if [ "$size" -eq 1048576 ]; then
      awk -v a="$above" 'BEGIN { printf "  1 MiB message: %.2f MB above idle (target under 3 MB): %s\n", a * 1024 / 1e6, a * 1024 < 3e6 ? "met" : "missed" }'
    fi
    if [ "$first_size" -eq 0 ]; then
      first_size=$size first_peak=$peak
    elif [ "$size" -gt "$first_size" ]; then
      awk -v p="$peak" -v q="$first_peak" -v s="$size" -v t="$first_size" \
        'BEGIN { printf "  growth from %d to %d KiB: %.0f KiB per MiB of message\n", t / 1024, s / 1024, (p - q) * 1048576 / (s - t) }'
    fi
  done
  if [ "$batch" -gt 0 ]; then
    fetch_peak "$batch" 1048576 "$@" || { ok=1; return; }
    printf '  %-22s %8d KiB peak, %7d KiB above idle\n' "$batch messages of 1 MiB" "$peak" "$((peak - idle))"
  fi
}

run "defaults" "${extra[@]}"
run "shipped settings" "${shipped[@]}" "${extra[@]}"
exit $ok
