#!/bin/bash
# The serial port under Wine: a Windows COM port mapped to one side of a
# pseudo-terminal pair; this script plays the modem on the other side.
# Usage: wine_serial.sh WINE_RUN PROBE_EXE
set -u
wine_run=$1 probe=$2
# shellcheck source=../../tests/lib/wine_port.sh
. "${TBX_TEST_LIB:-$(dirname "$0")/../../tests/lib}/wine_port.sh"
if ! command -v socat >/dev/null; then
  echo "FAILED: socat is not installed (scripts/setup installs it)"
  exit 1
fi
work=$(mktemp -d)
port="" socat=""
cleanup() {
  [ -n "$socat" ] && kill "$socat" 2>/dev/null
  [ -n "$port" ] && wine_port_unmap "$wine_run" "$port"
  rm -rf "$work"
}
trap cleanup EXIT
socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" 2>/dev/null &
socat=$!
for _ in $(seq 100); do [ -e "$work/a" ] && [ -e "$work/b" ] && break; sleep 0.05; done
[ -e "$work/a" ] || { echo "no pseudo-terminal"; exit 1; }
# COM40 to COM89: apart from the ports of the line and session tests.
port=COM$((40 + RANDOM % 50))
wine_port_map "$wine_run" "$port" "$(readlink -f "$work/a")" || { echo "$port was not mapped"; exit 1; }
exec 3<>"$work/b"
"$wine_run" "$probe" serial "$port" </dev/null &
child=$!
got=$(timeout 60 head -c 6 <&3 | tr -d '\r')
if [ "$got" != "HELLO" ]; then
  kill $child 2>/dev/null
  wait $child
  echo "read '$got' instead of HELLO (probe: $?)"
  exit 1
fi
printf 'WORLD' >&3
sleep 0.5
exec 3>&-
kill $socat
wait $child
rc=$?
[ $rc -eq 0 ] || { echo "probe failed at step $rc"; exit 1; }
echo "1 passed, 0 failed"
