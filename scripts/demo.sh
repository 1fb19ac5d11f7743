#!/usr/bin/env bash
# The main job, end to end: installs what is missing, builds pkv (Linux) and
# the launcher stub and the setup engine (Windows), turns the sample product
# in examples/ into a setup.exe with `pkv make-setup`, runs it under Wine
# silently and shows what it installed and its exit code; then, when Xvfb is
# there, runs a second setup.exe with its progress dialog on a virtual display
# and saves screenshots of it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

say() { printf '\n=== %s\n' "$*"; }

bash scripts/install-deps.sh

say "building pkv (Linux) and the launcher stub and setup engine (32-bit Windows)"
cmake --preset native >/dev/null
cmake --build --preset native --target pkv
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target setup-stub sete3260

pkv=$root/build/native/tools/pkv
stub=$root/build/win32/tools/setup-stub.exe
engine=$root/build/win32/engine/reference/sete3260.dll
wine_run=$root/build/win32/wine-run.sh
demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo"

# Git keeps no empty folders; the sample product has one.
cp -r examples/sample-product "$demo/product"
mkdir -p "$demo/product/daten/leer"

say "pkv make-setup examples/sample-product -o build/demo/setup.exe"
"$pkv" make-setup "$demo/product" -o "$demo/setup.exe" \
  --manifest examples/sample-product.manifest --engine "$engine" --stub "$stub" >"$demo/pack.log"
ls -l "$demo/setup.exe"

# A Wine prefix of the demo's own (made on first use, about 25 s).
export ZV_WINEPREFIX=$demo/wineprefix
dest_win='C:\Programme\Beispiel'
dest=$ZV_WINEPREFIX/drive_c/Programme/Beispiel

say "wine setup.exe -s -dest $dest_win"
code=0
"$wine_run" "$demo/setup.exe" -s -dest "$dest_win" >"$demo/wine.log" 2>&1 </dev/null || code=$?
echo "exit code: $code"

say "installed into $dest_win"
(cd "$dest" && find . -mindepth 1 | sort | sed 's|^\./||')
say "install.log"
cat "$dest/install.log"
if diff -r -x install.log "$demo/product" "$dest" >/dev/null; then
  echo
  echo "The installed tree matches the product byte for byte."
else
  echo
  echo "The installed tree DIFFERS from the product:"
  diff -r -x install.log "$demo/product" "$dest" || true
  [ "$code" -ne 0 ] || code=1
fi
[ "$code" -eq 0 ] || exit "$code"

if ! command -v Xvfb >/dev/null || ! command -v import >/dev/null; then
  echo; echo "(no Xvfb or ImageMagick: the run with a visible dialog is skipped)"
  exit 0
fi

say "wine setup.exe -p on a virtual display (progress dialog, screenshots)"
# A bigger product, so that the dialog stays long enough to be seen.
cp -r "$demo/product" "$demo/product-gui"
head -c 40000000 /dev/urandom >"$demo/product-gui/daten/gross.bin"
"$pkv" make-setup "$demo/product-gui" -o "$demo/setup-gui.exe" \
  --manifest examples/sample-product.manifest --engine "$engine" --stub "$stub" >/dev/null
shots=$demo/screenshots
mkdir -p "$shots"
export ZV_WINEPREFIX=$demo/wineprefix-gui
xvfb_pid=
cleanup() {
  WINEPREFIX=$ZV_WINEPREFIX wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
exec 3>"$demo/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$demo/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$demo/display")"
# A Wine virtual desktop draws window captions without a window manager.
"$wine_run" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1 </dev/null
"$wine_run" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 800x600 /f >/dev/null 2>&1 </dev/null
WINEPREFIX=$ZV_WINEPREFIX wineserver -k >/dev/null 2>&1 || true
WINEPREFIX=$ZV_WINEPREFIX wineserver -w >/dev/null 2>&1 || true
"$wine_run" cmd /c exit 0 >/dev/null 2>&1 </dev/null

code=0
"$wine_run" "$demo/setup-gui.exe" -p -dest 'C:\Programme\Beispiel' >"$demo/wine-gui.log" 2>&1 </dev/null &
setup_pid=$!
n=0
while kill -0 "$setup_pid" 2>/dev/null && [ $n -lt 300 ]; do
  import -window root "$shots/shot-$(printf %03d $n).png" 2>/dev/null || true
  n=$((n + 1))
  sleep 0.2
done
wait "$setup_pid" || code=$?
echo "exit code: $code"
# Keep the most colourful screenshot (the one showing the most of the windows).
best= best_colours=0
for shot in "$shots"/shot-*.png; do
  [ -f "$shot" ] || continue
  colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
  if [ "$colours" -gt "$best_colours" ]; then best=$shot best_colours=$colours; fi
done
if [ -n "$best" ]; then
  cp "$best" "$demo/progress-dialog.png"
  echo "screenshot: build/demo/progress-dialog.png ($best_colours colours, $n taken in build/demo/screenshots)"
fi
installed=$ZV_WINEPREFIX/drive_c/Programme/Beispiel
if diff -r -x install.log "$demo/product-gui" "$installed" >/dev/null; then
  echo "The installed tree matches the product byte for byte."
else
  echo "The installed tree DIFFERS from the product."; exit 1
fi
exit "$code"
