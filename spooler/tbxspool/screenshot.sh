#!/usr/bin/env bash
# Takes the picture of the spooler's connection settings (dialog OPTIONS,
# its time fields with their spin controls) shown in README.md: tbxspool.exe
# -Setup on a fixture program directory, under Xvfb with Wine's X11 driver
# in a prefix of its own, written to spooler/tbxspool/screenshots/options.png.
# Needs the win preset built (tbxspool, lmstool, dorn_test_users).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
win=$root/build/win
bin=$win/bin
for f in "$bin/tbxspool.exe" "$win/tools/lmstool/lmstool.exe" "$win/comm/dorn/dorn_test_users.exe"; do
  [ -f "$f" ] || { echo "screenshot: build the win preset first ($f is missing)" >&2; exit 1; }
done
out=$root/spooler/tbxspool/screenshots
mkdir -p "$out"

export WINEPREFIX=$win/wineprefix-x11 WINEARCH=win64 WINEDEBUG=-all
display=:${TBX_XVFB_DISPLAY:-98}
work=$(mktemp -d /tmp/tbxspool-shot.XXXXXX)
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
win_ini=$WINEPREFIX/drive_c/windows/win.ini
cleanup() {
  [ -f "$work/win.ini.saved" ] && cp "$work/win.ini.saved" "$win_ini"
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

if [ ! -f "$WINEPREFIX/.tbx-ready" ]; then
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  wineserver -w
  touch "$WINEPREFIX/.tbx-ready"
fi

# The program directory: the programs, the catalogue, Anna and her store.
cp "$bin/tbxspool.exe" "$bin/tbxuaapi.dll" "$bin/qvscroll.dll" "$work/"
cp "$root/resources/tbxse.msg" "$work/TBXSE.MSG"
mkdir -p "$work/LMS"
wpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
(cd "$work" && TBX_KEY_FILE=$work/user.key wine "$win/comm/dorn/dorn_test_users.exe" USERS.DAT \
  Anna pw-Anna ms-Anna 'G=Anna;S=Berg;O=Telbrix;P=TBX;A= ;C=SE' SE) </dev/null >/dev/null 2>&1
wine "$win/tools/lmstool/lmstool.exe" ua-create "$(wpath "$work/LMS")" ANNA </dev/null >/dev/null 2>&1
ini=$work/TELBRIX.INI
{
  printf '[Telbrix]\r\nLmsPath=%s\r\nMessageFile=%s\r\nUserName=Anna\r\n' \
    "$(wpath "$work/LMS")" "$(wpath "$work/TBX%s.MSG")"
  printf '[Mail Spooler]\r\nConnectAtStartup=0\r\nConnectButton=1\r\n'
  # 07:30 and 16:45 local time tomorrow, every hour and daily; two letters.
  printf '[SpoolerPoll_1]\r\nMailboxCommand=1\r\nPollingInterval=60\r\nPollingNextPoll=%s\r\n' \
    "$(TZ=CET-1 date -d 'tomorrow 07:30' +%s)"
  printf '[SpoolerPoll_2]\r\nMailboxCommand=4\r\nPollingInterval=1440\r\nPollingNextPoll=%s\r\n' \
    "$(TZ=CET-1 date -d 'tomorrow 16:45' +%s)"
  printf '[SpoolerPoll_5]\r\nMailboxCommand=2\r\nNumMsg=2\r\nMsgPrior=1\r\n'
} > "$ini"
[ -f "$win_ini" ] && cp "$win_ini" "$work/win.ini.saved" || : > "$work/win.ini.saved"
{
  cat "$work/win.ini.saved"
  printf '\r\n[Telbrix]\r\nInitFile=%s\r\n' "$(wpath "$ini")"
  printf '[intl]\r\niTime=1\r\niTLZero=1\r\nsTime=:\r\nsShortDate=yyyy-MM-dd\r\niDate=2\r\nsDate=-\r\n'
} > "$win_ini"

(cd "$work" && wine "$work/tbxspool.exe" -Setup </dev/null >/dev/null 2>&1) &
show=$!
sleep 8
import -window root png:- | convert png:- -trim +repage "$out/options.png"
wineserver -k 2>/dev/null || true
wait "$show" 2>/dev/null || true
echo "screenshot: $out/options.png"
