# A Windows COM port of a Wine prefix mapped to a Unix device (the line of
# simnet, a pseudo-terminal), sourced by the tests that run a program of the
# Windows build on a serial line.
#   wine_port_map RUNNER PORT DEVICE   maps PORT (COMn) to DEVICE
#   wine_port_unmap RUNNER PORT        removes the mapping again
# RUNNER is the build's wine-run; the prefix is the one it runs in.

# The device link serves the wineserver that runs now, the registry entry
# the ones started later.
wine_port_map() {  # RUNNER PORT DEVICE
  local prefix
  prefix=$("$1" --prefix) || return 1
  "$1" reg add 'HKLM\Software\Wine\Ports' /v "$2" /d "$3" /f </dev/null >/dev/null 2>&1 || return 1
  ln -sfn "$3" "$prefix/dosdevices/$(printf '%s' "$2" | tr A-Z a-z)"
}

wine_port_unmap() {  # RUNNER PORT
  local prefix
  prefix=$("$1" --prefix) || return 1
  "$1" reg delete 'HKLM\Software\Wine\Ports' /v "$2" /f </dev/null >/dev/null 2>&1
  rm -f "$prefix/dosdevices/$(printf '%s' "$2" | tr A-Z a-z)"
}
