#!/bin/bash
# The simnet program: prints its line, answers a modem command on it, and
# reports at the end; with --store it reads the users file and refuses a
# bad one, and it refuses faults it does not know.
set -euo pipefail
prog=$1
users=$2
out=$(mktemp)
bad=$(mktemp)
trap 'rm -f "$out" "$bad"' EXIT

# start <args...>: runs the program, waits for the line's path in $out.
start() {
    "$prog" "$@" > "$out" &
    pid=$!
    for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
    dev=$(head -1 "$out")
    [ -e "$dev" ] || { echo "no line: $dev"; kill "$pid"; exit 1; }
}

start --modem
stty -F "$dev" raw -echo
exec 3<>"$dev"
printf 'ATZ\r' >&3
answer=$(timeout 3 head -c 6 <&3 | tr -d '\r\n')
exec 3>&-
kill -INT "$pid"
wait "$pid"
[ "$answer" = "OK" ] || { echo "answer: '$answer'"; exit 1; }
grep -q "frames sent" "$out"

# The store's users: each mailbox is reported at the end.
start --store "$users" --fault bind-refused=2 --fault operation-error=3:27
kill -INT "$pid"
wait "$pid"
grep -q "associations 0" "$out" || { cat "$out"; exit 1; }
[ "$(grep -c '^mailbox ' "$out")" -ge 2 ] || { cat "$out"; exit 1; }

# A users file with a bad line is refused, naming the line but not the password.
printf '# users\nG=Anna;S=Berg;A= ;C=SE | secret1\nnot an address | secret2\n' > "$bad"
if "$prog" --store "$bad" > "$out" 2>&1; then echo "a bad users file was taken"; exit 1; fi
grep -q "line 3" "$out" || { cat "$out"; exit 1; }
if grep -q secret "$out"; then echo "a password was shown"; exit 1; fi

# Unknown faults and conflicting options are usage errors.
set +e
"$prog" --store "$users" --fault no-such-fault > /dev/null 2>&1
[ $? -eq 2 ] || { echo "an unknown fault was taken"; exit 1; }
for bad_fault in user-abort user-abort=0 user-abort=x:slut session-abort=2:x:slut session-abort=2:256:slut; do
  "$prog" --store "$users" --fault "$bad_fault" > /dev/null 2>&1
  [ $? -eq 2 ] || { echo "--fault $bad_fault was taken"; exit 1; }
done
"$prog" --store "$users" --relay 102 > /dev/null 2>&1
[ $? -eq 2 ] || { echo "--store with --relay was taken"; exit 1; }
for bad_seed in -1 x 4294967296; do
  "$prog" --seed "$bad_seed" > /dev/null 2>&1
  [ $? -eq 2 ] || { echo "--seed $bad_seed was taken"; exit 1; }
done
exit 0
