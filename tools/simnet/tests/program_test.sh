#!/bin/bash
# The simnet program: prints its line, answers a modem command on it, and
# reports at the end.
set -euo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" --modem > "$out" &
pid=$!
for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
dev=$(head -1 "$out")
[ -e "$dev" ] || { echo "no line: $dev"; kill "$pid"; exit 1; }
stty -F "$dev" raw -echo
exec 3<>"$dev"
printf 'ATZ\r' >&3
answer=$(timeout 3 head -c 6 <&3 | tr -d '\r\n')
exec 3>&-
kill -INT "$pid"
wait "$pid"
[ "$answer" = "OK" ] || { echo "answer: '$answer'"; exit 1; }
grep -q "frames sent" "$out"
