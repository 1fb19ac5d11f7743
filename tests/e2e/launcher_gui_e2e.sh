#!/bin/bash
# End-to-end cases of the launcher with its windows shown, under Xvfb with a
# Wine virtual desktop (so that captions are drawn), in a Wine prefix of their
# own (ZV_WINEPREFIX):
#   launcher_gui_e2e.sh <case> <e2e build dir> <wine-run.sh> <e2e_helper.exe>
# Screenshots are kept in <e2e build dir>/screenshots.
set -u
case=$1 bin=$2 run=$3 helper=$4
work=$bin/work/gui_$case
shots=$bin/screenshots
rm -rf "$work"
mkdir -p "$work/temp" "$work/temp2" "$shots"
log=$work/engine.log
prefix=${ZV_WINEPREFIX:?}

win() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
fail() {
    echo "FAIL (gui $case): $*"
    for f in "$log" "$work"/*.out; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit 1
}
xvfb_pid=
finish() {
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap finish EXIT

# A display of our own, and a wineserver that has not seen another one.
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
# A virtual desktop draws captions without a window manager.
"$run" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1 </dev/null
"$run" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 800x600 /f >/dev/null 2>&1 </dev/null
# The setting takes effect with the next server.
WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1
# Open the new session before programs start side by side: two first programs
# of one session at the same moment did not always share one desktop.
"$run" "$helper" random "$work/warm-up.bin" 1 </dev/null >/dev/null 2>&1

caption="Die Installation von E2E Testprodukt wird vorbereitet"
not_blank() {
    local colours
    colours=$(identify -format '%k' "$1" 2>/dev/null)
    [ "${colours:-0}" -gt 4 ] || fail "screenshot $1 looks blank ($colours colours)"
}
expect_temp_empty() {
    [ -z "$(ls -A "$1")" ] || fail "temporary folder left: $(ls -A "$1")"
}

case $case in
cancel_click | cancel_close)
    how=${case#cancel_}
    extra=()
    if [ "$how" = click ]; then extra=("$(win "$work/shot.marker")" "$(win "$work/shot.go")"); fi
    (TESTENGINE_LOG="$(win "$log")" "$run" "$helper" cancel "$(win "$work/temp")" \
        "$(win "$bin/bin/setup_big.exe")" "" "$caption" "$how" "${extra[@]}" \
        </dev/null >"$work/helper.out" 2>&1) &
    helper_pid=$!
    if [ "$how" = click ]; then
        for _ in $(seq 600); do [ -f "$work/shot.marker" ] && break; sleep 0.1; done
        [ -f "$work/shot.marker" ] || { wait $helper_pid; fail "the progress dialog was not seen"; }
        import -window root "$shots/progress_dialog.png"
        touch "$work/shot.go"
    fi
    wait $helper_pid
    rc=$?
    grep -q "dialog=found" "$work/helper.out" || fail "the progress dialog was not found"
    grep -q "progress=" "$work/helper.out" || fail "the progress bar did not move"
    [ "$rc" = 1 ] || fail "exit code $rc, expected 1"
    [ ! -s "$log" ] || fail "the engine was called"
    expect_temp_empty "$work/temp"
    [ "$how" = click ] && not_blank "$shots/progress_dialog.png"
    ;;
second_instance)
    (TESTENGINE_LOG="$(win "$log")" TESTENGINE_ANSWERS="wait=$(win "$work/release")" \
        "$run" "$helper" run "$(win "$work/temp")" "$(win "$bin/bin/setup_ok.exe")" "-p" \
        </dev/null >"$work/first.out" 2>&1) &
    first_pid=$!
    for _ in $(seq 600); do grep -q "^Execute" "$log" 2>/dev/null && break; sleep 0.1; done
    grep -q "^Execute" "$log" || fail "the first launcher did not reach its engine"
    ("$run" "$helper" run "$(win "$work/temp2")" "$(win "$bin/bin/setup_ok.exe")" "" \
        </dev/null >"$work/second.out" 2>&1) &
    second_pid=$!
    "$run" "$helper" box "Fehler bei der Installation" </dev/null >"$work/box.out" 2>"$work/box.err" ||
        fail "no message box from the second launcher"
    sleep 0.5
    import -window root "$shots/second_instance.png"
    "$run" "$helper" box "Fehler bei der Installation" dismiss </dev/null >/dev/null 2>&1
    wait $second_pid
    rc=$?
    text=$(head -n1 "$work/box.out" | tr -d '\r' | iconv -f CP1252 -t UTF-8)
    [ "$text" = "Dieses Installationsprogramm läuft bereits in einer anderen Instanz." ] ||
        fail "message box text '$text'"
    [ "$rc" = 1 ] || fail "second launcher: exit code $rc, expected 1"
    expect_temp_empty "$work/temp2"
    touch "$work/release"
    wait $first_pid
    rc=$?
    [ "$rc" = 0 ] || fail "first launcher: exit code $rc, expected 0"
    [ "$(grep -c '^QZXCreateInstance' "$log")" = 1 ] || fail "the engine was created twice"
    expect_temp_empty "$work/temp"
    not_blank "$shots/second_instance.png"
    ;;
no_archive_message)
    ("$run" "$helper" run "$(win "$work/temp")" "$(win "$bin/bin/setup_no_archive.exe")" "" \
        </dev/null >"$work/launcher.out" 2>&1) &
    launcher_pid=$!
    "$run" "$helper" box "Fehler bei der Installation" dismiss </dev/null >"$work/box.out" 2>"$work/box.err" ||
        fail "no message box"
    wait $launcher_pid
    rc=$?
    text=$(tr -d '\r' < "$work/box.out" | iconv -f CP1252 -t UTF-8)
    expected="Die Setupdatei ist beschädigt, möglicherweise ist ein Fehler beim Herunterladen aufgetreten.
Laden Sie diese Datei erneut, oder wenden Sie sich an Ihren System-Administrator."
    [ "$text" = "$expected" ] || fail "message box text '$text'"
    [ "$rc" = 2 ] || fail "exit code $rc, expected 2"
    expect_temp_empty "$work/temp"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "PASS (gui $case)"
