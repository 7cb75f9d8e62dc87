#!/usr/bin/env bash
# Remakes the pictures of the exporter's dialogs in docs/: the real dialogs of the Windows
# build, shown under Wine in a virtual X display and taken from its framebuffer file.
#   docs/about-box.png                the about box (dialog 102)
#   docs/options-dialog.png           the options dialog (103) with the example scene's choices
#   docs/options-dialog-refusal.png   the same dialog refusing OK with 15 car positions
#
#   bash scripts/screenshots.sh
#
# The example scene is copied to C:\oval in the Wine prefix, so that the dialog shows short
# paths; one export of it by zetexp-host.exe leaves the settings file from which the options
# dialog restores its image paths and switches.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh windows
build=$root/build/windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j"${JOBS:-4}" >/dev/null
linux=$root/build/ci
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZETEXP_WERROR=ON -DZETEXP_BENCHMARKS=ON >/dev/null
fi
cmake --build "$linux" --target example_oval -j"${JOBS:-4}" >/dev/null

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEARCH=win32
if [ ! -f "$WINEPREFIX/.zetexp-ready" ]; then
  rm -rf "$WINEPREFIX"
  timeout 180 xvfb-run -a sh -c 'wineboot -i && wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /t REG_SZ /d N /f && wineserver -w' \
    >"$build/wineprefix.log" 2>&1 || { cat "$build/wineprefix.log"; echo "Wine prefix set-up failed"; exit 1; }
  touch "$WINEPREFIX/.zetexp-ready"
fi

# The virtual display, with its framebuffer in a file: a capture of the file shows a message
# box over its dialog as it is (xwd of the root window draws it black).
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/fb"
display=
for n in $(seq 90 130); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -fbdir "$work/fb" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -f "$work/fb/Xvfb_screen0" ] && break
    sleep 0.1
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -f "$work/fb/Xvfb_screen0" ]; then
    display=:$n
    break
  fi
  xvfb_pid=
done
[ -n "$display" ] || { cat "$work/xvfb.log"; echo "no virtual display could start"; exit 1; }
export DISPLAY=$display

# The example at C:\oval, exported once so that zetExp.cfg holds its images and switches.
oval=$WINEPREFIX/drive_c/oval
rm -rf "$oval" && mkdir -p "$oval/shots"
cp -r "$linux/examples/oval/." "$oval/"
rm -f "$oval/plugcfg/zetExp.cfg"
timeout 120 wine "$build/headless/zetexp-host.exe" 'C:\oval\oval.json' --plugcfg 'C:\oval\plugcfg' \
  --cwd 'C:\oval' --output 'C:\oval\oval.zet' >"$work/export.log" 2>&1 ||
  { cat "$work/export.log"; echo "the example export failed"; exit 1; }

timeout 180 wine "$build/tests/windows/dialog_pictures.exe" 'C:\oval\oval.json' 'C:\oval\plugcfg' 'C:\oval\shots' \
  >"$work/pictures.log" 2>&1 &
pictures_pid=$!

mkdir -p docs
take() {  # STATE PICTURE
  local ready=$oval/shots/$1.ready
  for _ in $(seq 600); do
    [ -s "$ready" ] && break
    kill -0 "$pictures_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$ready" ] || { cat "$work/pictures.log"; echo "the $1 dialog did not show"; exit 1; }
  local x y w h
  read -r x y w h <"$ready"
  convert "xwd:$work/fb/Xvfb_screen0" -crop "${w}x${h}+${x}+${y}" +repage "docs/$2"
  touch "$oval/shots/$1.taken"
  echo "docs/$2 (${w}x${h})"
}
take about about-box.png
take options options-dialog.png
take refusal options-dialog-refusal.png
wait "$pictures_pid" || { cat "$work/pictures.log"; echo "dialog_pictures failed"; exit 1; }
wineserver -w
