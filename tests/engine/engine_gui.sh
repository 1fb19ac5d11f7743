#!/bin/bash
# The reference engine's default window under Xvfb with a Wine virtual desktop
# (so that captions are drawn), in a Wine prefix of its own (ZV_WINEPREFIX):
#   engine_gui.sh CASE WINE_RUN DRIVER_EXE ENGINE_DLL SOURCE_DIR WORK_DIR
# CASE install: "Installieren" installs the sample product and a message box
# reports completion (a screenshot of the window is checked for content);
# cancel / close: "Abbrechen" or closing the window gives 0x80040088 and
# writes nothing.
set -u
case=$1 run=$2 driver=$3 engine=$4 source=$5 work=$6
prefix=${ZV_WINEPREFIX:?}
win() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
fail() {
    echo "FAIL (engine gui $case): $*"
    [ -f "$work/driver.out" ] && cat "$work/driver.out"
    exit 1
}
xvfb_pid=
finish() {
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap finish EXIT

rm -rf "$work"
mkdir -p "$work/src"
cp -r "$source/examples/sample-product/." "$work/src/"
mkdir -p "$work/src/daten/leer"

# A display of our own, and a wineserver that has not seen another one.
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
"$run" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1 </dev/null
"$run" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 800x600 /f >/dev/null 2>&1 </dev/null
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1

dest=$work/ziel
shot_args=()
[ "$case" = install ] && shot_args=("$(win "$work/shot.marker")" "$(win "$work/shot.go")")
("$run" "$driver" "$(win "$engine")" "$(win "$work/src")" "$(win "$dest")" "$case" \
    "${shot_args[@]}" </dev/null >"$work/driver.out" 2>&1) &
driver_pid=$!
if [ "$case" = install ]; then
    for _ in $(seq 600); do [ -f "$work/shot.marker" ] && break; sleep 0.1; done
    [ -f "$work/shot.marker" ] || { wait $driver_pid; fail "the engine window was not seen"; }
    import -window root "$work/window.png"
    touch "$work/shot.go"
fi
wait $driver_pid || fail "the driver could not run the engine"
grep -q "window=found title=Beispielprodukt 1.0 Setup" "$work/driver.out" || fail "window not found"

case $case in
install)
    grep -q "execute=0x00000000" "$work/driver.out" || fail "Execute did not succeed"
    grep -q "box=Die Installation ist abgeschlossen." "$work/driver.out" || fail "no completion box"
    cmp -s "$work/src/readme.txt" "$dest/readme.txt" || fail "readme.txt not installed"
    grep -qxF "ui full" "$dest/install.log" || fail "install.log lacks ui full"
    colours=$(identify -format '%k' "$work/window.png" 2>/dev/null)
    [ "${colours:-0}" -gt 4 ] || fail "screenshot looks blank ($colours colours)"
    ;;
cancel | close)
    grep -q "execute=0x80040088" "$work/driver.out" || fail "Execute did not report cancellation"
    [ ! -e "$dest" ] || fail "the destination was created"
    ;;
*)
    fail "unknown case"
    ;;
esac
rm -rf "$work"
echo "engine gui $case: ok"
