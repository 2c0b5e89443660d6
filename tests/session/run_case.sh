#!/usr/bin/env bash
# Runs one session case: a directory with case.sh (sourced in a fresh work
# directory, with the case's files copied into it) and its golden files.
# The case runs with errexit: a step that fails outside a check ends the
# case as a failure, with the step named.
# Usage: run_case.sh CASE_DIR PCAP_DIR
# Environment: the SESSION_* settings of session_lib.sh, SESSION_STORE_USERS
# (the users of the simulated store); SESSION_UPDATE_GOLDEN=1 rewrites the
# golden files from this run instead of comparing. Under Wine
# (SESSION_EMULATOR) the line is a COM port of the range 20 to 39.
set -u
here=$(cd "$(dirname "$0")" && pwd)
case_dir=$(cd "$1" && pwd)
pcap_dir=$2
case_name=$(basename "$case_dir")
# shellcheck source=session_lib.sh
. "$here/session_lib.sh"
# shellcheck source=../lib/tshark.sh
. "${TBX_TEST_LIB:-$here/../lib}/tshark.sh"
tshark_require
if [ ! -x "${SESSION_SIMNET:-}" ]; then
  echo "FAILED: no simnet program at '${SESSION_SIMNET:-}'"
  exit 1
fi

failures=0
pcap_count=0
variant=${SESSION_VARIANT:-native}

check() {  # what, condition...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

contains() { grep -qF -- "$2" "$SESSION_WORK/$1" 2>/dev/null; }
lacks() { ! grep -qF -- "$2" "$SESSION_WORK/$1" 2>/dev/null; }
# Lines of a response file whose keyword is KEYWORD.
count_lines() { grep -c "^$2 : " "$SESSION_WORK/$1" 2>/dev/null || true; }

# The header file that a Fetched line of RSP names for sequence number
# SEQ, as a path from the work directory.
fetched_header() {  # RSP SEQ
  sed -n "s/^Fetched : $2 0 ([^)]*) \(.*\.hdr\)\r\$/\1/p" "$SESSION_WORK/$1" | head -1 | tr '\\' /
}

# golden FILE NAME: the normalised file (a response or header file) against
# the golden file NAME of the case,
# byte for byte.
golden() {
  local rsp=$SESSION_WORK/$1 want=$case_dir/$2
  if [ ! -f "$rsp" ]; then
    check "$1 is written" false
    return
  fi
  session_normalise "$rsp" > "$SESSION_WORK/$1.normalised"
  if [ -n "${SESSION_UPDATE_GOLDEN:-}" ]; then
    cp "$SESSION_WORK/$1.normalised" "$want"
    echo "updated: $want"
    return
  fi
  if cmp -s "$SESSION_WORK/$1.normalised" "$want"; then
    echo "ok: $1 is $2"
  else
    echo "FAILED: $1 differs from $2:"
    diff "$want" "$SESSION_WORK/$1.normalised" | cat -A | head -40
    failures=$((failures + 1))
  fi
}

# The next capture file of this case.
next_pcap() {
  pcap_count=$((pcap_count + 1))
  mkdir -p "$pcap_dir"
  SESSION_PCAP="$pcap_dir/$variant-$case_name-$pcap_count.pcap"
  rm -f "$SESSION_PCAP"
}

# Starts the simulated store with a capture file of its own.
store_start() {  # simnet options...
  next_pcap
  session_net_start --store "$SESSION_WORK/store-users.txt" --pcap "$SESSION_PCAP" "$@"
}

store_stop() {
  local rc=0
  session_net_stop || rc=$?
  check "simnet saw no protocol error" test "$rc" -eq 0
  grep '^protocol error' "$SESSION_WORK/net.out" | head -5 || true
}

# The P7 operations that the user invoked, in capture order: "bind" and
# "unbind" for the association, the operation names for the invokes.
wire_operations() {  # PCAP
  ts "$1" -Y 'acse.aarq_element || acse.rlrq_element || ros.invoke_element' \
    -T fields -E separator='|' -E occurrence=a -E aggregator=, \
    -e acse.aarq_element -e acse.rlrq_element -e ros.invoke_element -e ros.opcode |
    while IFS='|' read -r aarq rlrq invoke opcode; do
      if [ -n "$aarq" ]; then echo -n "bind "
      elif [ -n "$rlrq" ]; then echo -n "unbind "
      elif [ -n "$invoke" ]; then
        for code in ${opcode//,/ }; do
          case $code in
            2) echo -n "submission-control " ;; 3) echo -n "submit " ;; 20) echo -n "summarize " ;;
            21) echo -n "list " ;; 22) echo -n "fetch " ;; 23) echo -n "delete " ;;
            24) echo -n "register " ;; 25) echo -n "alert " ;; *) echo -n "op$code " ;;
          esac
        done
      fi
    done | sed 's/ $//'
}

# p7_operations PCAP EXPECTED [FRAMES]: tshark decodes the capture (or the
# frames of the display filter FRAMES) with no malformed packet and no
# expert warning, and the operations are the expected ones.
p7_operations() {
  local cap=$1 want=$2 frames=${3:-frame}
  check "$(basename "$cap") was written" test -s "$cap"
  local bad
  bad=$(tshark_problems "$cap" "$frames" | head -3 | tr '\n' ' ')
  check "$(basename "$cap") decodes with no malformed packet or warning [$bad]" test -z "$bad"
  local got
  got=$(wire_operations "$cap")
  check "$(basename "$cap") holds the operations [$want] (got [$got])" test "$got" = "$want"
}

trap 'session_end' EXIT
session_begin || exit 1
# The mailboxes of the simulated store: the user's and one of another user.
printf '%s | %s\n' "$SESSION_ADDRESS" "$SESSION_MS_PASSWORD" \
  'G=Bo;S=Ek;O=Telbrix;P=TBX;A= ;C=SE' 'bo-ms-2' > "$SESSION_WORK/store-users.txt"
shopt -s dotglob nullglob
for f in "$case_dir"/*; do
  case $(basename "$f") in
    case.sh | *.golden) ;;
    *) cp -r "$f" "$SESSION_WORK/" ;;
  esac
done
shopt -u dotglob nullglob
cd "$SESSION_WORK" || exit 1
# A step that fails outside a check (or an if, a && or a ||) ends the case.
# Command substitutions inherit the trap (-E) but report nothing: their
# status is the step's.
unchecked() {  # STATUS FILE LINE COMMAND
  [ "$BASH_SUBSHELL" -eq 0 ] || return 0
  echo "FAILED: unchecked step failed with status $1 at ${2#"$case_dir/"}:$3: $4"
  failures=$((failures + 1))
  echo "$case_name: $failures failed (work directory kept: $SESSION_WORK)"
  SESSION_KEEP=1
}
trap 'unchecked $? "${BASH_SOURCE[0]:-?}" "$LINENO" "$BASH_COMMAND"' ERR
set -eE
# shellcheck disable=SC1091
. "$case_dir/case.sh"
set +eE
trap - ERR
cd / || exit 1

if [ "$failures" -eq 0 ]; then
  echo "$case_name: all passed"
else
  echo "$case_name: $failures failed (work directory kept: $SESSION_WORK)"
  SESSION_KEEP=1
fi
exit $((failures > 0))
