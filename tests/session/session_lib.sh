# Runs whole sessions of the communication program against the simulated
# network and message store: sourced by the session tests, the demo and the
# benchmark.
#
# Settings (environment, set before sourcing or before session_begin):
#   SESSION_DORN       the dorn program (dorn or dorn.exe)
#   SESSION_SIMNET     the native simnet program
#   SESSION_USERS      the users-file writer (dorn_test_users, same target as dorn;
#                      not needed with session_begin --no-user)
#   SESSION_SOURCE     the source tree (catalogue files)
#   SESSION_CHARSETS   the directory of the character-set files (beside dorn)
#   SESSION_EMULATOR   empty natively; the Wine runner for dorn.exe
#   SESSION_PORT       under Wine: the COM port mapped to simnet's line (default:
#                      one of COM20 to COM39)
#   TBX_TEST_LIB       the shared test helpers (tests/lib)
#   SESSION_KEEP       non-empty: keep the work directory
#
# A session:
#   session_begin [--no-user]  work directory $SESSION_WORK with catalogue,
#                              character sets, quorvat.ini and the user "anna"
#                              (written by SESSION_USERS unless --no-user)
#   session_profile KEY=VALUE  one more key of [communication]
#   session_net_start ARGS     simnet on a pseudo-terminal; the line becomes Device
#   session_dorn CMD RSP [USER [SECRET-LINES]]   runs dorn in the work directory
#   session_dorn_cpu           the processor seconds of the last session_dorn
#   session_net_stop           stops simnet; its report is in $SESSION_WORK/net.out
#   session_end                stops what is left, removes the work directory
set -u
# shellcheck source=../lib/wine_port.sh
. "${TBX_TEST_LIB:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../lib" && pwd)}/wine_port.sh"

SESSION_USER=${SESSION_USER:-anna}
SESSION_PASSWORD=${SESSION_PASSWORD:-Hemlig42}
# The user's mailbox in the sample users of the simulated store.
SESSION_MS_PASSWORD=${SESSION_MS_PASSWORD:-anna-ms-1}
SESSION_ADDRESS=${SESSION_ADDRESS:-G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE}
SESSION_TIMEOUT=${SESSION_TIMEOUT:-180}
SESSION_EMULATOR=${SESSION_EMULATOR:-}
SESSION_PORT=${SESSION_PORT:-}
if [ -n "$SESSION_EMULATOR" ] && [ -z "$SESSION_PORT" ]; then SESSION_PORT=COM$((20 + RANDOM % 20)); fi
SESSION_KEEP=${SESSION_KEEP:-}
SESSION_SIM=""
SESSION_WORK=""
SESSION_DEVICE=""
SESSION_RC=0

session_fail() {  # message: on standard error
  echo "session: $*" >&2
}

# The Windows form of a path of the work directory (Wine maps / to Z:).
session_winpath() {
  if [ -n "$SESSION_EMULATOR" ]; then
    printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"
  else
    printf '%s' "$1"
  fi
}

session_begin() {
  local user=1
  [ "${1:-}" = --no-user ] && user=0
  SESSION_WORK=$(mktemp -d /tmp/tbxs.XXXXXX) || return 1
  chmod 700 "$SESSION_WORK"
  export TBX_KEY_FILE="$SESSION_WORK/user.key"
  cp "$SESSION_SOURCE/resources/tbxen.msg" "$SESSION_SOURCE/resources/tbxse.msg" "$SESSION_WORK/"
  cp "$SESSION_CHARSETS"/*.chs "$SESSION_WORK/"
  mkdir -p "$SESSION_WORK/in"
  {
    printf '[communication]\r\n'
    printf 'LogFile=dorn.log\r\n'
    printf 'BaudRate=9600\r\n'
    printf 'FlowControl=NONE\r\n'
    printf 'Message_Language=EN\r\n'
  } > "$SESSION_WORK/quorvat.ini"
  [ $user -eq 0 ] || session_add_user "$SESSION_USER" "$SESSION_PASSWORD" "$SESSION_MS_PASSWORD" "$SESSION_ADDRESS" SE
}

# session_add_user NAME PASSWORD MS-PASSWORD ADDRESS LANGUAGE
session_add_user() {
  (cd "$SESSION_WORK" && $SESSION_EMULATOR "$SESSION_USERS" users.dat "$@") </dev/null >/dev/null 2>&1 ||
    { session_fail "the users file was not written for $1"; return 1; }
}

session_profile() {  # KEY=VALUE...
  local kv
  for kv in "$@"; do printf '%s\r\n' "$kv" >> "$SESSION_WORK/quorvat.ini"; done
}

session_unmap_port() {
  [ -n "$SESSION_EMULATOR" ] && [ -n "$SESSION_PORT" ] || return 0
  wine_port_unmap "$SESSION_EMULATOR" "$SESSION_PORT"
}

# Starts simnet with the given options and makes its line the Device.
session_net_start() {
  : > "$SESSION_WORK/net.out"
  "$SESSION_SIMNET" "$@" > "$SESSION_WORK/net.out" 2> "$SESSION_WORK/net.err" &
  SESSION_SIM=$!
  local _
  for _ in $(seq 200); do [ -s "$SESSION_WORK/net.out" ] && break; sleep 0.05; done
  SESSION_DEVICE=$(head -1 "$SESSION_WORK/net.out")
  if [ ! -e "$SESSION_DEVICE" ]; then
    session_fail "simnet gave no line: $(head -3 "$SESSION_WORK/net.err")"
    SESSION_SIM=""
    return 1
  fi
  sed -i '/^Device=/d' "$SESSION_WORK/quorvat.ini"
  if [ -n "$SESSION_EMULATOR" ]; then
    wine_port_map "$SESSION_EMULATOR" "$SESSION_PORT" "$SESSION_DEVICE" ||
      { session_fail "$SESSION_PORT was not mapped to $SESSION_DEVICE"; return 1; }
    session_profile "Device=$SESSION_PORT"
  else
    session_profile "Device=$SESSION_DEVICE"
  fi
}

# Stops simnet; returns its exit code (1 when it saw protocol errors).
session_net_stop() {
  [ -n "$SESSION_SIM" ] || return 0
  kill -INT "$SESSION_SIM" 2>/dev/null
  local rc=0
  wait "$SESSION_SIM" || rc=$?
  SESSION_SIM=""
  session_unmap_port
  return $rc
}

# session_dorn CMD RSP [USER [SECRET-LINES]]: runs dorn in the work
# directory with the work directory as its path; the secret lines (the
# password, a new password) go to its standard input. The exit code is left
# in SESSION_RC; the window lines in $SESSION_WORK/window.txt.
session_dorn() {
  local cmd=$1 rsp=$2 user=${3:-} secret=${4-$SESSION_PASSWORD}
  local args=(-v -path "$(session_winpath "$SESSION_WORK")" "$cmd" "$rsp")
  [ -n "$user" ] && args+=("$user")
  SESSION_RC=0
  printf '%s\n' "$secret" |
    (cd "$SESSION_WORK" || exit 1
     rc=0
     timeout -s TERM -k 20 "$SESSION_TIMEOUT" $SESSION_EMULATOR "$SESSION_DORN" "${args[@]}" || rc=$?
     times > "$SESSION_WORK/dorn.times"
     exit $rc) \
      > "$SESSION_WORK/window.txt" 2> "$SESSION_WORK/dorn.err" || SESSION_RC=$?
  return 0
}

# The processor time (user and system, seconds) of the last session_dorn.
session_dorn_cpu() {
  sed -n 2p "$SESSION_WORK/dorn.times" | tr -d s | tr m ' ' |
    awk '{ printf "%.2f\n", $1 * 60 + $2 + $3 * 60 + $4 }'
}

session_end() {
  if [ -n "$SESSION_SIM" ]; then
    kill -INT "$SESSION_SIM" 2>/dev/null
    wait "$SESSION_SIM" 2>/dev/null
    SESSION_SIM=""
  fi
  session_unmap_port
  if [ -n "$SESSION_WORK" ] && [ -z "$SESSION_KEEP" ]; then rm -rf "$SESSION_WORK"; fi
  SESSION_WORK=""
}

# The response file with what varies from run to run replaced: header-file
# names (made from the local clock), UTC times, the work directory.
session_normalise() {  # FILE
  sed -E -e 's/[a-z]{8}\.hdr/HEADER.hdr/g' \
         -e 's/[a-z]{8}\.([0-9]{3})/HEADER.\1/g' \
         -e 's/\b[0-9]{12}(Z|[+-][0-9]{4})/UTCTIME/g' \
         -e "s#$(printf '%s' "$SESSION_WORK" | sed 's/[.[\*^$#]/\\&/g')#WORK#g" "$1"
}
