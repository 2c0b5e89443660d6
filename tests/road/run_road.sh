#!/usr/bin/env bash
# One road case (tests/road/cases/NAME) through the session harness of
# tests/session: the case runs lmstool and dornrun (road_lib.sh) in a fresh
# work directory. Under Wine (SESSION_EMULATOR set) a COM port of the range
# 10 to 19 stands for simnet's line; exits 77 (skipped) without the native
# simnet program.
# Usage: run_road.sh CASE_DIR PCAP_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "${SESSION_SIMNET:-}" ]; then
  echo "SKIP: no native simnet program at '${SESSION_SIMNET:-}' (build the native preset first, or set TBX_SIMNET)"
  exit 77
fi
[ -n "${SESSION_EMULATOR:-}" ] && export SESSION_PORT=COM$((10 + RANDOM % 10))
export ROAD_LIB=$here/road_lib.sh
exec bash "$here/../session/run_case.sh" "$@"
