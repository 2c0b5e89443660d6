#!/usr/bin/env bash
# Runs one session case: a directory with case.sh (sourced in a fresh work
# directory, with the case's files copied into it) and its golden files.
# Usage: run_case.sh CASE_DIR PCAP_DIR
# Environment: the SESSION_* settings of session_lib.sh, SESSION_STORE_USERS
# (the users of the simulated store); SESSION_UPDATE_GOLDEN=1 rewrites the
# golden files from this run instead of comparing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
case_dir=$(cd "$1" && pwd)
pcap_dir=$2
case_name=$(basename "$case_dir")
# shellcheck source=session_lib.sh
. "$here/session_lib.sh"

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

# golden RSP NAME: the normalised response file against the golden file,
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

# Starts the simulated store with the sample users and a capture file.
store_start() {  # simnet options...
  next_pcap
  session_net_start --store "$SESSION_STORE_USERS" --pcap "$SESSION_PCAP" "$@"
}

store_stop() {
  session_net_stop
  local rc=$?
  check "simnet saw no protocol error" test "$rc" -eq 0
  grep '^protocol error' "$SESSION_WORK/net.out" | head -5
}

trap 'session_end' EXIT
session_begin || exit 1
shopt -s dotglob nullglob
for f in "$case_dir"/*; do
  case $(basename "$f") in
    case.sh | *.golden) ;;
    *) cp -r "$f" "$SESSION_WORK/" ;;
  esac
done
shopt -u dotglob nullglob
cd "$SESSION_WORK" || exit 1
# shellcheck disable=SC1091
. "$case_dir/case.sh"
cd / || exit 1

if [ "$failures" -eq 0 ]; then
  echo "$case_name: all passed"
else
  echo "$case_name: $failures failed (work directory kept: $SESSION_WORK)"
  SESSION_KEEP=1
fi
exit $((failures > 0))
