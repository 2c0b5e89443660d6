# The spooler's background sessions against the simulated store, driven as
# the mail client drives it: the client's name and password left by a
# stand-in, "[LogOn][Connect]" through the DDE probe with an advise link on
# State, a command sent while the session runs (queued, run after it), the
# client's "[Refresh]" received by a stand-in "Telbrix" server, and then a
# poll item that falls due and starts a session by itself.
. "$ROAD_LIB"
emu=$SESSION_EMULATOR
win() { session_winpath "$1"; }
for f in tbxspool.exe tbxuaapi.dll qvscroll.dll ddeprobe.exe spooler_handover.exe; do
  cp "$SPOOLER_BIN/$f" "$SESSION_WORK/"
done
cp "$SESSION_DORN" "$SESSION_WORK/dorn.exe"

# The profile file, named by WIN.INI of the prefix (restored at the end).
ini=$SESSION_WORK/TELBRIX.INI
{
  printf '[Telbrix]\r\nLmsPath=%s\r\nMessageFile=%s\r\nUserName=anna\r\n' \
    "$(win "$SESSION_WORK/stores")" "$(win "$SESSION_WORK/tbx%s.msg")"
  printf '[UA]\r\nLogFile=session.log\r\n'
} > "$ini"
win_ini=$("$emu" --prefix)/drive_c/windows/win.ini
[ -f "$win_ini" ] || : > "$win_ini"
cp "$win_ini" "$SESSION_WORK/win.ini.saved"
# Any [Telbrix] section already there (another program's, even an empty one)
# would be read before the one added here.
awk 'BEGIN { skip = 0 } /^\[/ { skip = tolower($0) ~ /^\[telbrix\]\r?$/ } !skip' \
  "$SESSION_WORK/win.ini.saved" > "$win_ini"
printf '\r\n[Telbrix]\r\nInitFile=%s\r\n' "$(win "$ini")" >> "$win_ini"
restore_win_ini() { cp "$SESSION_WORK/win.ini.saved" "$win_ini" 2>/dev/null || true; }
trap 'restore_win_ini; session_end' EXIT

probe() {  # LINES...: the probe's answers in probe.out
  printf '%s\n' "$@" > probe.txt
  timeout -k 10 300 "$emu" ddeprobe.exe client "$(win "$SESSION_WORK/probe.txt")" \
    "$(win "$SESSION_WORK/probe.out")" </dev/null >/dev/null 2>&1
  sed -i 's/\r$//' probe.out
}
answer() { sed -n "${1}p" probe.out; }
wait_for() {  # SECONDS COMMAND...: until the command succeeds
  local n=$(($1 * 10))
  shift
  while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.1; n=$((n - 1)); done
  return 1
}
headers() { grep -c -- '------ Communication session ' "$(road_store_dir)/session.log" 2>/dev/null || echo 0; }
sessions_at_least() { test "$(headers)" -ge "$1"; }
state_is_idle() {
  probe "$(printf 'request\tTbxSpool\tSystem\tState')"
  test "$(answer 1)" = "data Idle"
}
# Each start writes its poll log anew; a start that ended before its log
# was there says so, with its exit code.
spooler_start() {
  rm -f tbxspool.log
  "$emu" tbxspool.exe </dev/null >spooler.out 2>&1 &
  spooler=$!
  local n=600
  while [ $n -gt 0 ]; do
    grep -q 'Polling actions' tbxspool.log 2>/dev/null && return 0
    if ! kill -0 "$spooler" 2>/dev/null; then
      wait "$spooler"
      echo "tbxspool.exe ended at its start with exit code $?: $(head -c 300 spooler.out)"
      return 1
    fi
    sleep 0.1
    n=$((n - 1))
  done
  return 1
}
spooler_end() {
  probe "$(printf 'execute\tTbxSpool\tSystem\t[LogOff(1)]')"
  local n=600
  while kill -0 "$spooler" 2>/dev/null && [ $n -gt 0 ]; do sleep 0.1; n=$((n - 1)); done
  ! kill -0 "$spooler" 2>/dev/null
}

check "the store is made" road_store
check "the letter is written" road_letter "Brev via spoolern"
check "the letter is submitted" road_submit "$ROAD_REFNO"
check "the letter waits in the send folder" test "$(road_count send)" -eq 1

"$emu" ddeprobe.exe serve Telbrix "$(win "$SESSION_WORK/telbrix.log")" Idle 380 </dev/null >/dev/null 2>&1 &
client=$!
check "the stand-in client serves Telbrix" wait_for 60 test -e telbrix.log
printf '%s\n' "$SESSION_PASSWORD" |
  "$emu" spooler_handover.exe anna "$(win "$SESSION_WORK/done.flag")" > handover.out 2>&1 &
handover=$!
check "the client's pair is left" wait_for 60 grep -q ready handover.out

store_start
check "the spooler starts" spooler_start
check "its poll log starts with its heading" test "$(head -c 16 tbxspool.log)" = "Polling actions"
probe "$(printf 'advise\tTbxSpool\tSystem\tState')" \
  "$(printf 'request\tTbxSpool\tSystem\tState')" \
  "$(printf 'execute\tTbxSpool\tSystem\t[LogOn("anna")][Connect("1")]')" \
  "$(printf 'expect-advise\tState\tCommunicating\t120000')" \
  "$(printf 'request\tTbxSpool\tSystem\tState')" \
  "$(printf 'execute\tTbxSpool\tSystem\t[Connect("Lista")]')" \
  "$(printf 'expect-advise\tState\tIdle\t240000')"
check "the probe holds a link on State ($(answer 1))" test "$(answer 1)" = linked
check "the spooler is idle ($(answer 2))" test "$(answer 2)" = "data Idle"
check "LogOn and Connect are taken ($(answer 3))" test "$(answer 3)" = ack
check "the advise link shows Communicating ($(answer 4))" test "$(answer 4)" = "advised Communicating"
check "State reads Communicating while dorn runs ($(answer 5))" test "$(answer 5)" = "data Communicating"
check "a Connect during the session is queued ($(answer 6))" test "$(answer 6)" = ack
check "the link shows Idle at the end ($(answer 7))" test "$(answer 7)" = "advised Idle"
check "the queued command ran a second session after the first" wait_for 240 sessions_at_least 2
check "the spooler is idle again" wait_for 60 state_is_idle
probe "$(printf 'request\tTbxSpool\tSystem\tMail')"
check "Mail counts the unread letter, the session's counters cleared ($(answer 1))" \
  test "$(answer 1)" = 'data 0\t0\t0\t1\t0'
check "the spooler ends on LogOff(1)" spooler_end
store_stop
check "the send folder is empty" test "$(road_count send)" -eq 0
check "the fetched letter is in the in-tray" test "$(road_count intray)" -eq 1
check "it is unread" test "$(road_count unread)" -eq 1
check "the session log holds both sessions with their heading" test "$(headers)" -eq 2
check "the session log holds the fetch" grep -q '^Fetched : 1 0 (OK)' "$(road_store_dir)/session.log"
check "the client was told to refresh" grep -qF '[Refresh]' telbrix.log
ops=$(wire_operations "$SESSION_PCAP")
check "the first session submitted and fetched ($ops)" test "${ops#bind submit }" != "$ops" -a "${ops#*fetch}" != "$ops"
check "the second session listed ($ops)" test "${ops#* unbind bind list }" != "$ops"
bad=$(tshark_problems "$SESSION_PCAP" frame | head -3 | tr '\n' ' ')
check "the capture decodes with no malformed packet or warning [$bad]" test -z "$bad"

# A poll item due in a moment runs its command by itself.
due=$(($(date +%s) + 3))
printf '[Mail Spooler]\r\nCheckInterval=1\r\n[SpoolerPoll_1]\r\nMailboxCommand=4\r\nPollingInterval=60\r\nPollingNextPoll=%s\r\n' \
  "$due" >> "$ini"
store_start
check "the spooler starts again" spooler_start
polled=no
wait_for 60 grep -q 'Poll item 0. Starting action 4' tbxspool.log && polled=yes
check "the poll item starts its command (poll log: $(tr '\r\n' '  ' < tbxspool.log 2>/dev/null))" \
  test $polled = yes
# Without the poll there is no session to wait for.
if [ $polled = yes ]; then
  check "its session runs and is filed" wait_for 240 sessions_at_least 3
  next=$(sed -n 's/^PollingNextPoll=\([0-9]*\).*/\1/p' "$ini" | tail -1)
  check "the next poll lies an interval on ($next)" test "$next" -eq $((due + 3600))
  check "the spooler is idle after the poll's session" wait_for 60 state_is_idle
fi
check "the spooler ends on LogOff(1)" spooler_end
store_stop
touch done.flag
wait "$handover" 2>/dev/null || true
probe "$(printf 'execute\tTelbrix\tSystem\t[LogOff(1)]')"
wait "$client" 2>/dev/null || true
