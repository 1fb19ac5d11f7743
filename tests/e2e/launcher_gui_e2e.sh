#!/bin/bash
# End-to-end cases of the launcher with its windows shown, under Xvfb with a
# Wine virtual desktop (so that captions are drawn), in a Wine prefix of their
# own (ZV_WINEPREFIX):
#   launcher_gui_e2e.sh <case> <e2e build dir> <wine-run.sh> <e2e_helper.exe>
# Screenshots are kept in <e2e build dir>/screenshots.
set -u
case=$1 bin=$2 run=$3 helper=$4
# Cases that need drives of a given fullness mount small file systems, in a
# mount namespace of their own so that nothing stays mounted outside this run;
# the Wine server started below then lives in it too and sees those drives.
case $case in
temp_names_message | no_space_message)
    if [ -z "${ZV_E2E_OWN_MOUNTS:-}" ] && unshare -m --propagation private true 2>/dev/null; then
        ZV_E2E_OWN_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
    fi
    ;;
esac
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
    remove_drives
}
# Drive letters of this case's own file systems (which go with the namespace).
drive_letters=()
windows_dir=$prefix/drive_c/windows
remove_drives() {
    local letter
    for letter in "${drive_letters[@]}"; do rm -f "$prefix/dosdevices/$letter:"; done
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
# A virtual desktop draws captions without a window manager. The setting
# takes effect with the next server; a prefix that has it keeps it.
if ! grep -qxF '"Desktop"="Default"' "$prefix/user.reg" 2>/dev/null ||
   ! grep -qxF '"Default"="800x600"' "$prefix/user.reg"; then
    "$run" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1 </dev/null
    "$run" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 800x600 /f >/dev/null 2>&1 </dev/null
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1
fi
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

# All 1000 names the launcher tries for its temporary directory:
# "~zvsetup", then its last one, two or three characters replaced by 0-9,
# 10-99 and 100-998.
temp_names() {
    local i
    printf '%s\n' '~zvsetup'
    for i in $(seq 0 998); do
        if [ "$i" -lt 10 ]; then printf '~zvsetu%s\n' "$i"
        elif [ "$i" -lt 100 ]; then printf '~zvset%s\n' "$i"
        else printf '~zvse%s\n' "$i"; fi
    done
}
plant_temp_names() { (cd "$1" && temp_names | xargs touch); }
names_untouched() {
    [ "$(cd "$1" && temp_names | xargs ls -d 2>/dev/null | wc -l)" = 1000 ] ||
        fail "the planted names in $1 were touched"
}
# mount_drive <letter> <folder> <size>: a tmpfs of that size at the folder,
# reached from Wine as <letter>:.
mount_drive() {
    mkdir -p "$2"
    mount -t tmpfs -o "size=$3" zv-e2e "$2" || fail "cannot mount a file system at $2"
    ln -sfn "$2" "$prefix/dosdevices/$1:"
    drive_letters+=("$1")
}
# watch_launcher <exe> <tail> <temp dir> <tag> (Windows paths): runs the
# launcher (up to 120 s), presses OK on each message box of the launcher,
# keeping box n's text as $work/<tag>.box<n>.txt; sets rc.
watch_launcher() {
    rm -f "$work/$4".box*.txt
    "$run" "$helper" watch "$3" "$1" "$2" "Fehler bei der Installation" 120 \
        "$(win "$work/$4.box")" </dev/null >"$work/$4.out" 2>&1
    rc=$?
}
# expect_one_box <tag> <text>: exactly one box, with exactly this text
# (compared in code page 1252, as the launcher shows it).
expect_one_box() {
    [ -f "$work/$1.box1.txt" ] || fail "$1: no message box"
    tr -d '\r' <"$work/$1.out" | grep -qxF "box=1 title=Fehler bei der Installation" ||
        fail "$1: message box title"
    [ ! -f "$work/$1.box2.txt" ] || fail "$1: a second message box: $(iconv -f CP1252 -t UTF-8 "$work/$1.box2.txt")"
    printf '%s' "$2" | iconv -f UTF-8 -t CP1252 | cmp -s - "$work/$1.box1.txt" ||
        fail "$1: message box text '$(iconv -f CP1252 -t UTF-8 "$work/$1.box1.txt")'"
}
expect_no_box() {
    [ ! -f "$work/$1.box1.txt" ] || fail "$1: a message box with -s: $(iconv -f CP1252 -t UTF-8 "$work/$1.box1.txt")"
}
expect_rc() { [ "$rc" = "$2" ] || fail "$1: exit code $rc, expected $2"; }
# expect_failure_boxes <exe> <temp dir> <text> [<folder>]: without -s the
# launcher (both paths for Windows) shows one box with the text and ends with
# 2; with -s it shows none and ends with 2 as well. The folder (a Unix path,
# TEMP's) is empty after each run.
expect_failure_boxes() {
    watch_launcher "$1" "" "$2" shown
    expect_one_box shown "$3"
    expect_rc shown 2
    [ -z "${4:-}" ] || expect_temp_empty "$4"
    watch_launcher "$1" "-s" "$2" silent
    expect_no_box silent
    expect_rc silent 2
    [ -z "${4:-}" ] || expect_temp_empty "$4"
}
decompression_text="Die Dekomprimierung der Setupdatei ist fehlgeschlagen, möglicherweise ist ein Fehler beim Herunterladen aufgetreten.
Laden Sie diese Datei erneut, oder wenden Sie sich an Ihren System-Administrator."
no_temp_text() {
    printf 'Das Verzeichnis %s für temporäre Dateien konnte nicht erstellt werden\nStellen Sie sicher, dass der Datenträger weder voll noch schreibgeschützt ist.' "$1"
}
no_space_text() {
    printf 'Die temporären Dateien konnten nicht in das Verzeichnis %s kopiert werden: nicht genug freier Speicherplatz auf der Festplatte.\nStellen Sie weitere Speicherkapazitäten zur Verfügung, und versuchen Sie es erneut.' "$1"
}
reference_title="E2E Referenzprodukt Setup"
# run_reference <tail> <button id> [shot]: the make-setup launcher with the
# reference engine's default window, where the button is clicked (with shot,
# after a screenshot of the window); the engine's own boxes are confirmed and
# kept as $work/reference.box<n>.txt.
run_reference() {
    local shot=()
    [ "${3:-}" = shot ] && shot=("$(win "$work/shot.marker")" "$(win "$work/shot.go")")
    ("$run" "$helper" watch "$(win "$work/temp")" "$(win "$bin/bin/setup_reference.exe")" "$1" \
        "$reference_title" 120 "$(win "$work/reference.box")" </dev/null >"$work/launcher.out" 2>&1) &
    launcher_pid=$!
    "$run" "$helper" click ZVReferenceEngineWindow "$2" "${shot[@]}" </dev/null >"$work/click.out" 2>&1 &
    click_pid=$!
    if [ ${#shot[@]} -gt 0 ]; then
        for _ in $(seq 600); do [ -f "$work/shot.marker" ] && break; sleep 0.1; done
        [ -f "$work/shot.marker" ] || { wait $click_pid; fail "the engine window was not seen"; }
        import -window root "$shots/reference_engine.png"
        touch "$work/shot.go"
    fi
    wait $click_pid || fail "the engine window was not found"
    wait $launcher_pid
    rc=$?
    tr -d '\r' <"$work/click.out" >"$work/click.txt"
    grep -qxF "title=$reference_title" "$work/click.txt" || fail "engine window title"
    grep -qxF "button1=&Installieren" "$work/click.txt" || fail "no Installieren button (IDOK)"
    grep -qxF "button2=Abbrechen" "$work/click.txt" || fail "no Abbrechen button (IDCANCEL)"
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
damaged_message)
    expect_failure_boxes "$(win "$bin/bin/setup_damaged_payload.exe")" "$(win "$work/temp")" \
        "$decompression_text" "$work/temp"
    ;;
no_engine_message)
    expect_failure_boxes "$(win "$bin/bin/setup_no_engine.exe")" "$(win "$work/temp")" \
        "Das Installationsprogramm sete3260.dll fehlt oder ist beschädigt." "$work/temp"
    ;;
temp_names_message)
    # Every name taken, by a file, under a usable TEMP: the launcher never
    # looks further, and reports the last name it tried there (any other name
    # would have been free).
    plant_temp_names "$work/temp"
    watch_launcher "$(win "$bin/bin/setup_ok.exe")" "" "$(win "$work/temp")" shown
    expect_one_box shown "$(no_temp_text "$(win "$work/temp")\\~zvse998")"
    expect_rc shown 2
    names_untouched "$work/temp"
    if [ -z "${ZV_E2E_OWN_MOUNTS:-}" ]; then
        watch_launcher "$(win "$bin/bin/setup_ok.exe")" "-s" "$(win "$work/temp")" silent
        expect_no_box silent
        expect_rc silent 2
        echo "note: no mount namespace here; the fall-back roots were not tested"
    else
        # Every root unusable in turn: TEMP names no folder, the launcher's
        # own folder is on a drive without a free cluster, and the Windows
        # directory is read-only. The last candidate is in the Windows
        # directory.
        mount_drive f "$work/full" 2m
        mkdir -p "$work/full/bin"
        cp "$bin/bin/setup_ok.exe" "$work/full/bin/"
        dd if=/dev/zero of="$work/full/filler" bs=4k 2>/dev/null
        [ "$(df --output=avail "$work/full" | tail -n1 | tr -d ' ')" = 0 ] || fail "drive F: not full"
        mount --bind "$windows_dir" "$windows_dir" && mount -o remount,bind,ro "$windows_dir" ||
            fail "cannot make the Windows directory read-only"
        expect_failure_boxes 'F:\bin\setup_ok.exe' "$(win "$work/no-such-temp")" \
            "$(no_temp_text 'C:\windows\~zvse998')"
        [ -z "$(find "$work/full" "$windows_dir" -maxdepth 1 -name '~zv*')" ] ||
            fail "a temporary directory was made"
    fi
    ;;
no_space_message)
    if [ -z "${ZV_E2E_OWN_MOUNTS:-}" ]; then
        # Free space reads at most 0xFFFFFFFF bytes, like the requirement, so
        # only a drive with less than 4 GiB free can be too small.
        echo "SKIP: no mount namespace for a small drive"
        exit 77
    fi
    # An 8 MiB drive for TEMP and a container whose files take 24 MB.
    mount_drive m "$work/small" 8m
    mkdir -p "$work/small/temp"
    watch_launcher "$(win "$bin/bin/setup_big.exe")" "" 'M:\temp' shown
    expect_one_box shown "$(no_space_text 'M:\temp\~zvsetup')"
    expect_rc shown 2
    expect_temp_empty "$work/small/temp"
    watch_launcher "$(win "$bin/bin/setup_big.exe")" "-s" 'M:\temp' silent
    expect_no_box silent
    expect_rc silent 2
    expect_temp_empty "$work/small/temp"
    ;;
reference_cancel)
    [ -f "$bin/bin/setup_reference.exe" ] || { echo "SKIP: no setup_reference.exe"; exit 77; }
    run_reference "-dest $(win "$work/dest")" 2
    expect_rc reference 1
    [ ! -e "$work/dest" ] || fail "the destination was made: $(ls -R "$work/dest")"
    [ ! -f "$work/reference.box1.txt" ] || fail "a box after Abbrechen"
    expect_temp_empty "$work/temp"
    ;;
reference_install)
    [ -f "$bin/bin/setup_reference.exe" ] || { echo "SKIP: no setup_reference.exe"; exit 77; }
    run_reference "-dest $(win "$work/dest")" 1 shot
    expect_rc reference 0
    [ "$(cat "$work/reference.box1.txt" 2>/dev/null)" = "Die Installation ist abgeschlossen." ] ||
        fail "completion box '$(cat "$work/reference.box1.txt" 2>/dev/null)'"
    tr -d '\r' <"$work/launcher.out" | grep -qxF "box=1 title=$reference_title" ||
        fail "completion box title"
    diff -r -x install.log "$bin/product_reference" "$work/dest" >"$work/diff.out" 2>&1 ||
        fail "installed files differ: $(cat "$work/diff.out")"
    grep -qxF "ui full" "$work/dest/install.log" || fail "install.log lacks 'ui full'"
    expect_temp_empty "$work/temp"
    not_blank "$shots/reference_engine.png"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "PASS (gui $case)"
