#!/usr/bin/env bash
# The native simnet program that the tests of the Windows build run their
# line against: builds it in the native preset when SIMNET is that preset's
# (configuring the preset first when needed); fails when there is none.
# Usage: native_simnet.sh SOURCE_DIR SIMNET
set -euo pipefail
src=$1 simnet=$2
if [ "$simnet" = "$src/build/native/tools/simnet/simnet" ]; then
  cd "$src"
  [ -f build/native/CMakeCache.txt ] || cmake --preset native >/dev/null
  cmake --build --preset native --target simnet_peer | tail -n 3
fi
if [ ! -x "$simnet" ]; then
  echo "FAILED: no native simnet program at '$simnet'"
  exit 1
fi
echo "native simnet: $simnet"
