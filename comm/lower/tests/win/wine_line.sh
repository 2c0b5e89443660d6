#!/bin/bash
# The line controller and the APS link of the Windows build under Wine,
# over a COM port mapped to the pseudo-terminal of the native simnet
# program. Usage: wine_line.sh WINE_RUN SIMNET LINE_CASES_EXE
set -u
wine_run=$1 simnet=$2 cases=$3
# shellcheck source=../../../../tests/lib/wine_port.sh
. "${TBX_TEST_LIB:-$(dirname "$0")/../../../../tests/lib}/wine_port.sh"
if [ ! -x "$simnet" ]; then
  echo "FAILED: no native simnet program at '$simnet' (the fixture native_simnet builds it, or set TBX_SIMNET)"
  exit 1
fi
work=$(mktemp -d)
# Apart from the ports of the platform's own serial test (COM40-89).
port=COM$((90 + RANDOM % 10))
sim=""
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  wine_port_unmap "$wine_run" "$port"
  rm -rf "$work"
}
trap cleanup EXIT

# Starts simnet with the given options and maps the port to its line.
start_net() {
  "$simnet" "$@" > "$work/net.out" 2> "$work/net.err" &
  sim=$!
  for _ in $(seq 200); do [ -s "$work/net.out" ] && break; sleep 0.05; done
  local dev
  dev=$(head -1 "$work/net.out")
  [ -e "$dev" ] || { echo "simnet gave no line: $(cat "$work/net.err")"; return 1; }
  wine_port_map "$wine_run" "$port" "$dev"
}

# Stops simnet; its report goes to $work/net.out.
stop_net() {
  kill -INT "$sim"
  wait "$sim"
  local rc=$?
  sim=""
  wine_port_unmap "$wine_run" "$port"
  echo "$1: $(grep -v '^/' "$work/net.out" | head -3 | tr '\n' ' ')"
  grep -q "frames sent" "$work/net.out" || { fail "$1: simnet wrote no report"; return; }
  [ $rc -eq 0 ] || fail "$1: simnet saw protocol errors: $(grep 'protocol error' "$work/net.out" | head -3 | tr '\n' ' ')"
}

# One figure of the report: "dials 3" -> 3.
figure() { sed -n "s/.*$1 \([0-9]*\).*/\1/p" "$work/net.out" | head -1; }

# A failed case shows its exit code and its whole output, Wine's messages
# too, and the network's messages: the run's log is all there is of it.
run_case() {  # name, case arguments...
  local name=$1 rc=0
  shift
  timeout 90 "$wine_run" "$cases" "$@" </dev/null > "$work/case.out" 2>&1 || rc=$?
  if [ $rc -ne 0 ]; then
    fail "$name: exit code $rc: $(grep -v '^[0-9a-f]*:' "$work/case.out" | head -5 | tr '\n' ' ')"
    head -40 "$work/case.out" | sed 's/^/  case: /'
    head -10 "$work/net.err" | sed 's/^/  simnet: /'
  else
    tail -1 "$work/case.out"
  fi
}

# The modem answers ERROR to every dial: three dials, then the hang-up.
if start_net --modem --dial-failures 100; then
  run_case dialogue dialogue "$port"
  stop_net dialogue
  [ "$(figure dials)" = 3 ] || fail "dialogue: $(figure dials) dials instead of 3"
  [ "$(figure hang-ups)" = 1 ] || fail "dialogue: $(figure hang-ups) hang-ups instead of 1"
else
  fail "dialogue: no line"
fi

# A block down the link, echoed back up, with corrupted, dropped and busy
# frames, in two transparency modes.
bytes=262144
for transparency in 8 7; do
  name="variant L, transparency $transparency"
  rm -f "$work/sent.bin" "$work/delivered.bin"
  if start_net --variant L --transparency "$transparency" --echo --corrupt 0.05 --drop 0.02 --rnr 0.02; then
    run_case "$name" transfer "$port" L "$transparency" "$bytes" "Z:$work"
    stop_net "$name"
    [ "$(figure 'bytes received')" = "$bytes" ] || fail "$name: simnet received $(figure 'bytes received') bytes"
    [ "$(figure corrupted)" -gt 0 ] 2>/dev/null || fail "$name: no frame corrupted"
    [ "$(figure dropped)" -gt 0 ] 2>/dev/null || fail "$name: no frame dropped"
    if [ -s "$work/sent.bin" ] && [ -s "$work/delivered.bin" ]; then
      sent=$(sha256sum < "$work/sent.bin" | cut -d' ' -f1)
      back=$(sha256sum < "$work/delivered.bin" | cut -d' ' -f1)
      [ "$sent" = "$back" ] || fail "$name: sha256 of the block sent $sent, of the block delivered $back"
    else
      fail "$name: the blocks were not written"
    fi
  else
    fail "$name: no line"
  fi
done

# The network falls silent after two frames; the link gives up.
if start_net --variant L --silent-after 2; then
  run_case "silent peer" silent "$port"
  stop_net "silent peer"
else
  fail "silent peer: no line"
fi

[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
