# The road of one letter through the user-agent library: a user's store
# made and filled with lmstool, sessions run by dornrun (prepare, dorn,
# resume) against the simulated store. Sourced after
# tests/session/session_lib.sh by the road cases and by scripts/demo_road.
#
# Settings (environment), besides those of session_lib.sh:
#   ROAD_LMSTOOL   the store tool (lmstool or lmstool.exe)
#   ROAD_DORNRUN   the session launcher (dornrun or dornrun.exe)
# The .exe programs run under SESSION_EMULATOR like dorn.exe.
#
# The user's store lies in $SESSION_WORK/stores/$SESSION_USER; the work
# directory itself is dorn's program directory (quorvat.ini, users.dat,
# catalogues, character sets).
#   road_store                       the user's store with its system folders
#   road_letter SUBJECT ARGS...      a letter to the user's own address in the
#                                    out-tray (ARGS: --body FILE, --attach FILE,
#                                    --ask ANSWERS);
#                                    its refno in ROAD_REFNO
#   road_submit REFNO...             the letters join the send folder
#   road_session [OPTION...] OP...   one dornrun session; exit code in ROAD_RC,
#                                    its output in $SESSION_WORK/dornrun.out
#   road_list [FOLDER]               ua-list, with CRs removed
#   road_count FOLDER                the number of entries of a folder
#   road_body REFNO PART FILE        a body part's content into FILE
set -u

ROAD_LMSTOOL=${ROAD_LMSTOOL:-}
ROAD_DORNRUN=${ROAD_DORNRUN:-}
ROAD_REFNO=""
ROAD_RC=0

road_stores() { printf '%s/stores' "$SESSION_WORK"; }
road_store_dir() { printf '%s/stores/%s' "$SESSION_WORK" "$SESSION_USER"; }

# lmstool on the user's store; its output without the CRs of Windows.
road_tool() {  # COMMAND ARGS...
  local cmd=$1
  shift
  local rc=0
  $SESSION_EMULATOR "$ROAD_LMSTOOL" "$cmd" "$(session_winpath "$(road_stores)")" "$SESSION_USER" "$@" \
    </dev/null > "$SESSION_WORK/lmstool.out" 2> "$SESSION_WORK/lmstool.err" || rc=$?
  tr -d '\r' < "$SESSION_WORK/lmstool.out"
  tr -d '\r' < "$SESSION_WORK/lmstool.err" >&2
  return $rc
}

road_store() {
  mkdir -p "$(road_stores)"
  road_tool ua-create
}

road_letter() {  # SUBJECT [--body FILE | --attach FILE]...
  local subject=$1
  shift
  local args=(--to "$SESSION_ADDRESS" --subject "$subject")
  while [ $# -ge 2 ]; do
    case $1 in
      --body | --attach) args+=("$1" "$(session_winpath "$2")") ;;
      *) args+=("$1" "$2") ;;
    esac
    shift 2
  done
  local out
  out=$(road_tool ua-letter "${args[@]}") || return 1
  ROAD_REFNO=$(printf '%s\n' "$out" | sed -n 's/^refno \([0-9][0-9]*\)$/\1/p')
  [ -n "$ROAD_REFNO" ]
}

road_submit() {  # REFNO...
  road_tool ua-submit "$@" >/dev/null
}

# One session as the client and the spooler run it: dornrun prepares it,
# starts dorn in the store directory with the password on its standard
# input, waits for it and resumes. Options before the operations are
# dornrun's (-params FILE, -finish-interrupted, ...).
road_session() {  # [OPTION...] OP...
  # Natively, while the command lines are watched, dorn's own is recorded
  # as it starts (see road_cmdlines_start).
  local driver=$SESSION_DORN record=()
  if [ -n "$ROAD_CMDLINES_WATCH" ] && [ -z "$SESSION_EMULATOR" ]; then
    driver=$ROAD_RECORD_DRIVER
    record=(env "ROAD_DRIVER=$SESSION_DORN" "ROAD_DRIVER_RECORD=$SESSION_WORK/cmdlines.txt")
  fi
  local args=(-driver "$(session_winpath "$driver")" -path "$(session_winpath "$SESSION_WORK")"
              -log session.log)
  while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do
    case $1 in
      -params | -driver) args+=("$1" "$(session_winpath "$2")"); shift 2 ;;
      *) args+=("$1"); shift ;;
    esac
  done
  # The store as a name relative to the work directory, where dornrun
  # starts: it runs dorn in the store directory all the same.
  args+=("stores/$SESSION_USER" "$SESSION_USER" "$@")
  ROAD_RC=0
  printf '%s\n' "$SESSION_PASSWORD" |
    (cd "$SESSION_WORK" &&
       "${record[@]}" timeout -s TERM -k 20 "$SESSION_TIMEOUT" $SESSION_EMULATOR "$ROAD_DORNRUN" "${args[@]}") \
      > "$SESSION_WORK/dornrun.out" 2>&1 || ROAD_RC=$?
  sed -i 's/\r$//' "$SESSION_WORK/dornrun.out"
  return 0
}

road_list() {  # [FOLDER]
  road_tool ua-list "$@"
}

road_count() {  # FOLDER
  road_tool ua-list "$1" | grep -c '^refno '
}

road_body() {  # REFNO PART FILE
  $SESSION_EMULATOR "$ROAD_LMSTOOL" ua-body "$(session_winpath "$(road_stores)")" "$SESSION_USER" "$1" "$2" \
    </dev/null > "$3" 2> "$SESSION_WORK/lmstool.err"
}

# The refnos of a folder's entries.
road_refnos() {  # FOLDER
  road_tool ua-list "$1" | sed -n 's/^refno \([0-9][0-9]*\) .*/\1/p'
}

# A file of every byte value, the size given: an attachment no text
# conversion may touch.
road_binary() {  # FILE SIZE
  local i
  for i in $(seq 0 255); do printf "\\$(printf '%03o' "$i")"; done > "$1.256"
  : > "$1"
  while [ "$(stat -c %s "$1")" -lt "$2" ]; do cat "$1.256" >> "$1"; done
  truncate -s "$2" "$1"
  rm -f "$1.256"
}

# A response file of the store directory with what varies from run to run
# made uniform (session_normalise, the Windows form of the work directory,
# the date of the local ids) and every backslash a slash, so that one
# golden file serves natively and under Wine.
road_normalise() {  # FILE
  local win
  win=$(session_winpath "$SESSION_WORK")
  session_normalise "$1" |
    ROAD_WIN=$win awk '{ w = ENVIRON["ROAD_WIN"]; while (w != "" && (i = index($0, w)) > 0) $0 = substr($0, 1, i - 1) "WORK" substr($0, i + length(w)); print }' |
    sed -E -e 's#\\#/#g' -e 's#"([0-9]+) [0-9]{2}/[0-9]{2}/[0-9]{2}"#"\1 YY/MM/DD"#g'
}

# A paced line of BAUD bit/s between dorn and simnet's line (pace.py of
# bench/session); it becomes the Device of quorvat.ini. road_pace_stop ends it.
ROAD_PACER=""
road_pace_start() {  # BAUD
  python3 "$SESSION_SOURCE/bench/session/pace.py" "$SESSION_DEVICE" "$1" > "$SESSION_WORK/pace.out" 2>&1 &
  ROAD_PACER=$!
  local _
  for _ in $(seq 100); do [ -s "$SESSION_WORK/pace.out" ] && break; sleep 0.05; done
  local paced
  paced=$(head -1 "$SESSION_WORK/pace.out")
  [ -e "$paced" ] || { session_fail "the pacer gave no line"; return 1; }
  ROAD_LINE=$SESSION_DEVICE
  road_line "$paced"
}

# Makes DEVICE dorn's line: the Device of quorvat.ini, or under Wine the
# device that the COM port maps to.
ROAD_LINE=""
road_line() {  # DEVICE
  if [ -n "$SESSION_EMULATOR" ]; then
    wine_port_map "$SESSION_EMULATOR" "$SESSION_PORT" "$1"
  else
    sed -i '/^Device=/d' "$SESSION_WORK/quorvat.ini"
    session_profile "Device=$1"
  fi
}

road_pace_stop() {
  [ -n "$ROAD_PACER" ] || return 0
  kill -INT "$ROAD_PACER" 2>/dev/null
  wait "$ROAD_PACER" 2>/dev/null
  ROAD_PACER=""
  road_line "$ROAD_LINE"
}

# The process id of the dorn that the launcher started for this work
# directory (under Wine a process of its own, not a child of the launcher's):
# the one whose command line holds "-path WORK dorn.cmd dorn.rsp".
# One pgrep, not a tr and a grep for every process of the machine: on a
# loaded machine that scan took longer than the session it was to catch.
road_dorn_pid() {
  local want
  want="-path $(session_winpath "$SESSION_WORK") dorn.cmd dorn.rsp"
  pgrep -f -- "$(printf '%s' "$want" | sed 's/[][\.*^$+?(){}|]/\\&/g')" | head -1 || true
}

# A session that dies with its launcher, as when the machine goes down:
# dornrun runs the operations and, once the response file holds COUNT
# Fetched lines of fetched messages, dornrun and then dorn are killed. 0
# when that happened in the middle of the session, 1 when the session had
# ended first or no such line came within SESSION_TIMEOUT seconds. Options
# before the operations as for road_session.
road_session_killed() {  # COUNT [OPTION...] OP...
  local count=$1
  shift
  local rsp args=()
  while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do
    case $1 in
      -params | -driver) args+=("$1" "$(session_winpath "$2")"); shift 2 ;;
      *) args+=("$1"); shift ;;
    esac
  done
  rsp=$(road_store_dir)/dorn.rsp
  rm -f "$rsp"
  (cd "$SESSION_WORK" && exec $SESSION_EMULATOR "$ROAD_DORNRUN" -driver "$(session_winpath "$SESSION_DORN")" \
     -path "$(session_winpath "$SESSION_WORK")" "${args[@]}" "stores/$SESSION_USER" "$SESSION_USER" "$@" \
     < <(printf '%s\n' "$SESSION_PASSWORD")) > "$SESSION_WORK/dornrun.out" 2>&1 &
  local launcher=$! dorn="" i n
  for i in $(seq $((SESSION_TIMEOUT * 100))); do
    [ -z "$dorn" ] && dorn=$(road_dorn_pid)
    n=$(grep -c '^Fetched : [0-9]* 0 ' "$rsp" 2>/dev/null)
    [ "${n:-0}" -ge "$count" ] && break
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.01
  done
  [ -z "$dorn" ] && dorn=$(road_dorn_pid)
  local alive=0
  kill -KILL "$launcher" 2>/dev/null && alive=1
  [ -n "$dorn" ] && kill -KILL "$dorn" 2>/dev/null || alive=0
  wait "$launcher" 2>/dev/null
  [ $alive -eq 1 ]
}

# Sessions run by the mail client (wintbx.exe, under Wine only): its driver
# ROAD_CLIENT_DRIVER logs on with the password on its standard input and
# runs each frame command as one session. Exit code in ROAD_RC, output in
# $SESSION_WORK/client.out.
road_client() {  # COMMAND...
  ROAD_RC=0
  printf '%s\n' "$SESSION_PASSWORD" |
    (cd "$SESSION_WORK" && timeout -s TERM -k 20 "$SESSION_TIMEOUT" $SESSION_EMULATOR "$ROAD_CLIENT_DRIVER" \
       "$(session_winpath "$SESSION_WORK")" "$SESSION_USER" "$@") > "$SESSION_WORK/client.out" 2>&1 || ROAD_RC=$?
  sed -i 's/\r$//' "$SESSION_WORK/client.out"
  return 0
}

# No file of the work directory holds the password, but the users file
# (its verifier and sealed form are no clear text).
road_no_password() {
  local hits
  hits=$(grep -rlaF -- "$SESSION_PASSWORD" "$SESSION_WORK" | grep -viE '/users\.dat$' || true)
  [ -z "$hits" ] || { printf 'the password stands in: %s\n' "$hits" >&2; return 1; }
}

# The command lines of the run's programs (each whose command line names
# the work directory: the driver, the client, dornrun, dorn), looked at
# every 50 ms from road_cmdlines_start to road_cmdlines_stop and kept in
# $SESSION_WORK/cmdlines.txt, one "PID ARGS" line each. A natively run
# dorn can end between two looks, on a loaded machine often: road_session
# starts it through record_driver.sh, which adds its command line as it
# starts.
ROAD_CMDLINES_WATCH=""
ROAD_RECORD_DRIVER=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/record_driver.sh
road_cmdlines_start() {
  local pattern
  pattern=$(printf '%s' "$(session_winpath "$SESSION_WORK")" | sed 's/[][\.*^$+?(){}|]/\\&/g')
  : > "$SESSION_WORK/cmdlines.txt"
  (
    while :; do
      pgrep -af -- "$pattern" >> "$SESSION_WORK/cmdlines.txt" || true
      sleep 0.05
    done
  ) > /dev/null 2>&1 &
  ROAD_CMDLINES_WATCH=$!
}

road_cmdlines_stop() {
  [ -n "$ROAD_CMDLINES_WATCH" ] || return 0
  kill "$ROAD_CMDLINES_WATCH" 2>/dev/null || true
  wait "$ROAD_CMDLINES_WATCH" 2>/dev/null || true
  ROAD_CMDLINES_WATCH=""
  sort -u -o "$SESSION_WORK/cmdlines.txt" "$SESSION_WORK/cmdlines.txt"
}

# dorn was seen running with its command file, response file and user, and
# no command line of the run held the password.
road_cmdlines_clean() {
  local file=$SESSION_WORK/cmdlines.txt
  grep -q -- "dorn.cmd dorn.rsp \"\\?$SESSION_USER\"\\?\$" "$file" ||
    { printf 'no command line of dorn was seen:\n' >&2; cat "$file" >&2; return 1; }
  ! grep -qF -- "$SESSION_PASSWORD" "$file" ||
    { printf 'a command line holds the password\n' >&2; return 1; }
}
