#!/usr/bin/env bash
# One session case with dorn.exe under Wine: a COM port of the range 20 to
# 39 stands for simnet's line. Exits 77 (skipped) without the native simnet.
# Usage: run_wine_case.sh CASE_DIR PCAP_DIR
set -u
if [ ! -x "${SESSION_SIMNET:-}" ]; then
  echo "SKIP: no native simnet program at '${SESSION_SIMNET:-}' (build the native preset first, or set TBX_SIMNET)"
  exit 77
fi
export SESSION_PORT=COM$((20 + RANDOM % 20))
exec bash "$(dirname "$0")/run_case.sh" "$@"
