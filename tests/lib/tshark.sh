# The checks of captures with tshark, sourced by the capture tests (the
# lower layers, the application PDUs, simnet and the session harness).
#   tshark_require              fails the test when tshark is missing
#   ts CAP ARGS...              tshark -n -r CAP ARGS (its complaints dropped)
#   tshark_sequence CAP FIELD   the values of FIELD, one word per frame that
#                               has it (several in a frame joined by commas)
#   tshark_problems CAP [FRAMES]  frame number and expert message of every
#                               frame (of the display filter FRAMES) that is
#                               malformed or has an expert warning or error
# The scripts that count failures use fail and tshark_finish.

tshark_require() {
  if ! command -v tshark >/dev/null; then
    echo "FAILED: tshark is not installed (scripts/setup installs it)"
    exit 1
  fi
}

ts() { tshark -n -r "$1" "${@:2}" 2>/dev/null; }

tshark_sequence() {  # CAP FIELD
  ts "$1" -Y "$2" -T fields -E occurrence=a -E aggregator=, -e "$2" | tr '\n' ' ' | sed 's/ $//'
}

tshark_problems() {  # CAP [FRAMES]
  ts "$1" -Y "(${2:-frame}) && (_ws.malformed || _ws.expert.severity >= 0x00600000)" \
    -T fields -e frame.number -e _ws.expert.message
}

tshark_failures=0
fail() { echo "FAIL: $*"; tshark_failures=$((tshark_failures + 1)); }

# tshark_finish MESSAGE: exits 0 with MESSAGE when nothing failed.
tshark_finish() {
  if [ "$tshark_failures" -eq 0 ]; then
    echo "$1"
    exit 0
  fi
  echo "$tshark_failures check(s) failed"
  exit 1
}
