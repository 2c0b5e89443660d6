#!/usr/bin/env bash
# Runs the communication program itself, natively or under Wine, and checks
# its exit codes and response lines.
# Usage: dorn_program.sh <dorn program> <source dir> <users-file writer> [emulator]
set -u
dorn=$1
source_dir=$2
make_users=$3
emulator=${4:-}
failures=0
work=$(mktemp -d /tmp/tbxdorn.XXXXXX)
trap 'rm -rf "$work"' EXIT

run() {  # run <stdin text> args...
  local input=$1
  shift
  printf '%s' "$input" | (cd "$work" && $emulator "$dorn" "$@") >"$work/out.txt" 2>/dev/null
}

check() {  # check <what> <condition...>
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

contains() { grep -qF -- "$2" "$1" 2>/dev/null; }

# No arguments: the usage, exit code 2 and no response file.
run ""
code=$?
check "no arguments exit with 2 (got $code)" test "$code" -eq 2
check "no arguments write no response file" test ! -e "$work/dorn.rsp"

# No profile: a FATAL-ERROR line naming it and exit code 3.
printf 'TEXT-FORMAT : ansi\n' >"$work/dorn.cmd"
run "" -v -path "$work" "$work/dorn.cmd" "$work/dorn.rsp"
code=$?
check "missing quorvat.ini exits with 3 (got $code)" test "$code" -eq 3
check "missing quorvat.ini gives a FATAL-ERROR line" contains "$work/dorn.rsp" "FATAL-ERROR : 3 (Cannot open file"
check "the FATAL-ERROR line names quorvat.ini" contains "$work/dorn.rsp" "quorvat.ini')"

# A run with only local commands: exit code 0 and a log with the banner.
printf '[communication]\nLogFile=dorn.log -- the log\n' >"$work/quorvat.ini"
cp "$source_dir/resources/tbxen.msg" "$source_dir/resources/tbxse.msg" "$work/"
run "" -V -PATH "$work" "$work/dorn.cmd" "$work/dorn.rsp"
code=$?
check "local commands only exit with 0 (got $code)" test "$code" -eq 0
check "the log holds the banner" contains "$work/dorn.log" " DORN "
run "" -V -PATH "$work" "$work/dorn.cmd" "$work/dorn.rsp"
check "the previous log is kept as dorn.bak" contains "$work/dorn.bak" " DORN "

# Log-on: the password comes on standard input and is compared exactly; it
# appears in no file that the run writes.
secret=Hemlig42
(cd "$work" && $emulator "$make_users" users.dat anna "$secret" msSecret9 "C=SE;ADMD= ;PRMD=TEST;S=Anna" SE) >/dev/null 2>&1
check "the users file is written" test -s "$work/users.dat"
run "$secret"$'\n' -PATH "$work" "$work/dorn.cmd" "$work/dorn.rsp" bertil
code=$?
check "an unknown user exits with 4 (got $code)" test "$code" -eq 4
check "an unknown user gives the ERROR line of 3100:210" contains "$work/dorn.rsp" "ERROR : 3100:0210 4 nul 0 0 bertil (filename: nul, line: 0, col: 0, User bertil is not in the users file)"
run "hemlig42"$'\n' -PATH "$work" "$work/dorn.cmd" "$work/dorn.rsp" anna
code=$?
check "a wrong password exits with 5 (got $code)" test "$code" -eq 5
check "a wrong password gives the ERROR line of 3100:211" contains "$work/dorn.rsp" "ERROR : 3100:0211 5 nul 0 0 anna (filename: nul, line: 0, col: 0, Wrong password for user anna)"
run "$secret"$'\n' -PATH "$work" "$work/dorn.cmd" "$work/dorn.rsp" anna
code=$?
check "the right password exits with 0 (got $code)" test "$code" -eq 0
check "the password is in no file of the run" test -z "$(grep -rlF -e "$secret" -e hemlig42 -e msSecret9 "$work" 2>/dev/null)"
check "the password is not shown" test -z "$(grep -F -e "$secret" -e hemlig42 "$work/out.txt")"

# P7 work builds the protocol entities. The modem line's device is
# required; the port itself is opened only when the line comes up.
printf 'LIST\n' >"$work/p7.cmd"
run "$secret"$'\n' -PATH "$work" "$work/p7.cmd" "$work/p7.rsp" anna
code=$?
check "P7 work without a Device setting exits with 255 (got $code)" test "$code" -eq 255
check "the FATAL-ERROR line names the missing Device setting" contains "$work/p7.rsp" "FATAL-ERROR : 255 (Error 131 reached the main run: No Device setting for the modem line)"
sed -i 's/^\[communication\]$/&\nDevice=COM1/' "$work/quorvat.ini"
run "$secret"$'\n' -PATH "$work" "$work/p7.cmd" "$work/p7.rsp" anna
code=$?
# Nothing answers on the line: the main task logs on, the link gives up
# and the session ends with one Aborted line.
check "P7 work with no message store exits with 1 (got $code)" test "$code" -eq 1
check "P7 work writes no ERROR or FATAL-ERROR line" test -z "$(grep -E '^(ERROR|FATAL-ERROR) ' "$work/p7.rsp")"
check "P7 work with no message store gives one Aborted line" test "$(grep -c '^Aborted : ' "$work/p7.rsp")" -eq 1

# A second instance under Wine finds the first and exits with 0 at once:
# the first waits for its password on a pipe that stays open.
if [ -n "$emulator" ]; then
  mkfifo "$work/secret"
  (cd "$work" && $emulator "$dorn" -PATH "$work" "$work/dorn.cmd" "$work/first.rsp" anna <"$work/secret" >/dev/null 2>&1) &
  first=$!
  exec 7>"$work/secret"
  for _ in $(seq 1 100); do [ -e "$work/first.rsp" ] && break; sleep 0.1; done
  check "the first instance is running" test -e "$work/first.rsp"
  (cd "$work" && timeout 60 $emulator "$dorn" -PATH "$work" "$work/dorn.cmd" "$work/second.rsp") >/dev/null 2>&1
  code=$?
  check "a second instance exits with 0 (got $code)" test "$code" -eq 0
  check "the second instance writes no response file" test ! -e "$work/second.rsp"
  printf 'pw\n' >&7
  exec 7>&-
  wait "$first"
  check "the first instance read its password and went on" test -s "$work/first.rsp"
  check "the window placement is kept in quorvat.ini" contains "$work/quorvat.ini" "placement=length:44,flags:"
fi

[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
exit $((failures > 0))
