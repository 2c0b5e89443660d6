#!/bin/bash
# The serial port under Wine: a Windows COM port mapped to one side of a
# pseudo-terminal pair; this script plays the modem on the other side.
# Usage: wine_serial.sh WINE_RUN PROBE_EXE
set -u
wine_run=$1 probe=$2
work=$(mktemp -d)
port="" lower="" prefix=""
cleanup() {
  kill $socat 2>/dev/null
  if [ -n "$port" ]; then
    "$wine_run" reg delete 'HKLM\Software\Wine\Ports' /v "$port" /f >/dev/null 2>&1 </dev/null
    rm -f "$prefix/dosdevices/$lower"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" 2>/dev/null &
socat=$!
for _ in $(seq 100); do [ -e "$work/a" ] && [ -e "$work/b" ] && break; sleep 0.05; done
[ -e "$work/a" ] || { echo "no pseudo-terminal"; exit 1; }
prefix=$(sed -n 's/^WINEPREFIX="\${TBX_WINEPREFIX:-\(.*\)}"$/\1/p' "$wine_run")
port=COM$((40 + RANDOM % 50))
# The registry entry for later servers, the device link for the running one.
"$wine_run" reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$(readlink -f "$work/a")" /f >/dev/null 2>&1 </dev/null
lower=$(echo "$port" | tr A-Z a-z)
ln -sfn "$(readlink -f "$work/a")" "$prefix/dosdevices/$lower"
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
