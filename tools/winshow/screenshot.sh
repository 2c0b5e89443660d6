#!/usr/bin/env bash
# Takes the pictures shown in README.md: the table and the spin control
# (winshow), the mail client's log-on dialog, frame, in-tray window,
# store-check progress dialog, write window and O/R-name dialog
# (wintbx_showcase), its view window and information dialog
# (wintbx_view_showcase), and the Simple MAPI provider's address book
# (tbxmapi_showcase). Runs them under Xvfb with Wine's X11 driver, in a
# prefix of its own (the test prefix keeps the null driver), and writes
# controls/screenshots/table.png, spin.png,
# client/wintbx/screenshots/logon.png, frame.png, folder.png, progress.png,
# write.png, orname.png, view.png, letterinfo.png and
# mapi/screenshots/addressbook.png and compose.png. Needs the win preset
# built.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
bin=$root/build/win/bin
[ -f "$bin/winshow.exe" ] || { echo "screenshot: build the win preset first (cmake --build --preset win)" >&2; exit 1; }
out=$root/controls/screenshots
mkdir -p "$out"

export WINEPREFIX=$root/build/win/wineprefix-x11 WINEARCH=win64 WINEDEBUG=-all
display=:${TBX_XVFB_DISPLAY:-99}
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
export DISPLAY=$display
sleep 1

if [ ! -f "$WINEPREFIX/.tbx-ready" ]; then
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
  # No window manager: Wine draws the captions itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  wineserver -w
  touch "$WINEPREFIX/.tbx-ready"
fi

for control in table spin; do
  wine "$bin/winshow.exe" "$control" 8 </dev/null >/dev/null 2>&1 &
  show=$!
  sleep 5
  # The screen is black around the window: trim it off.
  import -window root png:- | convert png:- -trim +repage "$out/$control.png"
  wait "$show" || true
  echo "screenshot: $out/$control.png"
done

out=$root/client/wintbx/screenshots
mkdir -p "$out"
for shot in logon frame folder progress write orname; do
  wine "$bin/wintbx_showcase.exe" "$shot" </dev/null >/dev/null 2>&1 &
  show=$!
  sleep 15
  import -window root png:- | convert png:- -trim +repage "$out/$shot.png"
  # The showcase and the client run until their server ends.
  wineserver -k 2>/dev/null || true
  wait "$show" 2>/dev/null || true
  echo "screenshot: $out/$shot.png"
done

# The view window with a letter and its documents, and the information dialog.
for shot in view letterinfo; do
  wine "$bin/wintbx_view_showcase.exe" "$shot" </dev/null >/dev/null 2>&1 &
  show=$!
  sleep 15
  import -window root png:- | convert png:- -trim +repage "$out/$shot.png"
  wineserver -k 2>/dev/null || true
  wait "$show" 2>/dev/null || true
  echo "screenshot: $out/$shot.png"
done

out=$root/mapi/screenshots
mkdir -p "$out"
for shot in addressbook compose; do
  wine "$bin/tbxmapi_showcase.exe" "$shot" </dev/null >/dev/null 2>&1 &
  show=$!
  sleep 10
  import -window root png:- | convert png:- -trim +repage "$out/$shot.png"
  wineserver -k 2>/dev/null || true
  wait "$show" 2>/dev/null || true
  echo "screenshot: $out/$shot.png"
done
