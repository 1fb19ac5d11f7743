#!/bin/bash
# End-to-end cases of the setup launcher under Wine, one per call:
#   launcher_e2e.sh <case> <e2e build dir> <wine-run.sh> <e2e_helper.exe>
# Each case starts setup executables through the helper (which sets TEMP to a
# folder of the case's own), reads the test engine's record of its calls and
# checks exit codes, the temporary folder and the registry.
set -u
case=$1 bin=$2 run=$3 helper=$4
work=$bin/work/$case
rm -rf "$work"
mkdir -p "$work/temp" "$work/start"
log=$work/engine.log

win() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
fail() {
    echo "FAIL ($case): $*"
    [ -f "$log" ] && { echo "--- engine log"; cat "$log"; }
    [ -f "$work/helper.out" ] && { echo "--- helper"; cat "$work/helper.out"; }
    exit 1
}
# launch <exe name or file> <command tail> [<engine answers>]: runs it, sets rc.
launch() {
    local exe=$bin/bin/$1.exe
    [ -f "$1" ] && exe=$1
    rm -f "$log"
    (cd "$work/start" && TESTENGINE_LOG="$(win "$log")" TESTENGINE_ANSWERS="${3:-}" \
        "$run" "$helper" run "$(win "$work/temp")" "$(win "$exe")" "$2" \
        </dev/null >"$work/helper.out" 2>&1)
    rc=$?
}
expect_rc() { [ "$rc" = "$1" ] || fail "exit code $rc, expected $1"; }
expect_temp_empty() {
    [ -z "$(ls -A "$work/temp")" ] || fail "temporary folder left: $(ls -A "$work/temp")"
}
# The first word of every record, in order.
calls() { [ -f "$log" ] && sed 's/ .*//' "$log" | tr '\n' ' ' | sed 's/ $//'; }
expect_calls() { [ "$(calls)" = "$1" ] || fail "calls '$(calls)', expected '$1'"; }
expect_record() { grep -qF -- "$1" "$log" || fail "no record with '$1'"; }
expect_no_record() { ! grep -qF -- "$1" "$log" 2>/dev/null || fail "unexpected record '$1'"; }
# Every record ends with the given current directory.
expect_cwd() {
    local line
    while IFS= read -r line; do
        [[ "$line" == *"cwd=$1" ]] || fail "a call ran outside $1: $line"
    done < "$log"
}
expect_no_engine() { [ ! -s "$log" ] || fail "the engine was called"; }
registry_key_exists() { "$run" reg query "$1" >/dev/null 2>&1 </dev/null; }
expect_registry_clean() {
    ! registry_key_exists 'HKCR\Software\Zelvanor' || fail "HKCR\\Software\\Zelvanor left behind"
}
# A text as the test engine writes it: backslashes doubled.
escaped() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }

FULL="QZXCreateInstance Initialize Execute Shutdown IsRestartNeeded Release"
SILENT="QZXCreateInstance SetUiMode Initialize Execute Shutdown IsRestartNeeded Release"

expect_registry_clean
case $case in
ui_modes)
    launch setup_ok "-s"; expect_rc 0; expect_calls "$SILENT"; expect_record "SetUiMode mode=0"
    launch setup_ok "-p"; expect_rc 0; expect_calls "$SILENT"; expect_record "SetUiMode mode=1"
    launch setup_ok "-p -s"; expect_rc 0; expect_calls "$SILENT"; expect_record "SetUiMode mode=0"
    launch setup_ok "-s -p"; expect_rc 0; expect_calls "$SILENT"; expect_record "SetUiMode mode=0"
    launch setup_ok ""; expect_rc 0; expect_calls "$FULL"
    launch setup_ok "-silent"; expect_rc 0; expect_calls "$FULL"
    ;;
postpone_reboot)
    launch setup_ok "-s -postponereboot"; expect_rc 0
    expect_calls "QZXCreateInstance SetUiMode SetPostponeReboot Initialize Execute Shutdown IsRestartNeeded Release"
    expect_record "SetPostponeReboot flag=1"
    # Only the first word-starting "-p" counts: here it begins "-postponereboot".
    launch setup_ok "-postponereboot -p"; expect_rc 0
    expect_calls "QZXCreateInstance SetPostponeReboot Initialize Execute Shutdown IsRestartNeeded Release"
    ;;
destination)
    launch setup_ok '-s -dest C:\Program Files\App'; expect_rc 0
    expect_calls "QZXCreateInstance SetUiMode Initialize SetDestination Execute Shutdown IsRestartNeeded Release"
    expect_record "SetDestination folder={$(escaped 'C:\Program Files\App')}"
    launch setup_ok '-dest "C:\Quoted Dir\App" -s'; expect_rc 0
    expect_record "SetDestination folder={$(escaped 'C:\Quoted Dir\App')}"
    launch setup_ok '-s -dest "C:\half'; expect_rc 0
    expect_record "SetDestination folder={$(escaped '"C:\half')}"
    launch setup_ok '-s -dest ""'; expect_rc 0
    expect_record "SetDestination folder={}"
    launch setup_ok '-s -dest'; expect_rc 0; expect_calls "$SILENT"
    # No destination is passed when Initialize fails.
    launch setup_ok '-s -dest D:\x' "initialize=fail"; expect_rc 2
    expect_calls "QZXCreateInstance SetUiMode Initialize Shutdown IsRestartNeeded Release"
    ;;
configuration)
    start=$(win "$work/start")
    launch setup_ok '-s -cfg cfg\setup.cfg'; expect_rc 0
    path="$start\\cfg\\setup.cfg"
    expect_record "configuration={size=$(( ${#path} + 1 )) text=$(escaped "$path")\\x00}"
    launch setup_ok '-cfg \rooted.cfg -s'; expect_rc 0
    expect_record "configuration={size=14 text=Z:$(escaped '\rooted.cfg')\\x00}"
    launch setup_ok '-s -cfg D:\abs dir\setup.cfg'; expect_rc 0
    expect_record "configuration={size=21 text=$(escaped 'D:\abs dir\setup.cfg')\\x00}"
    launch setup_ok '-s -cfg'; expect_rc 0
    expect_record "configuration={null}"
    launch setup_ok '-s'; expect_rc 0
    expect_record "configuration={null}"
    ;;
exit_codes)
    launch setup_ok "-s"; expect_rc 0
    launch setup_ok "-s" "execute=fail"; expect_rc 2; expect_calls "$SILENT"
    launch setup_ok "-s" "execute=cancel"; expect_rc 1; expect_calls "$SILENT"
    launch setup_ok "-s" "restart=1"; expect_rc 4; expect_calls "$SILENT"
    launch setup_ok "-s" "initialize=fail"; expect_rc 2
    expect_calls "QZXCreateInstance SetUiMode Initialize Shutdown IsRestartNeeded Release"
    expect_temp_empty
    ;;
restart_after_failure)
    launch setup_ok "-s" "execute=fail restart=1"; expect_rc 2
    launch setup_ok "-s" "execute=cancel,restart=1"; expect_rc 1
    launch setup_ok "-s" "initialize=fail restart=1"; expect_rc 2
    ;;
temp_directory_current)
    launch setup_ok "-s"; expect_rc 0
    temp="$(win "$work/temp")\\~zvsetup"
    [ "$(grep -c . "$log")" = 7 ] || fail "expected 7 records"
    expect_cwd "$temp"
    expect_record "module=launcher"
    expect_record "title={Fehler bei der Installation}"
    expect_record "files={"
    # The temporary directory is private: no entry for Everyone or the Users
    # (Wine keeps the list as the Unix mode; a default directory has both).
    expect_record "access={D:"
    expect_no_record ";;;WD)"
    expect_no_record ";;;BU)"
    for name in sete3260.dll docs empty; do
        grep -q "files={[^}]*\\b$name\\b" "$log" || fail "$name was not extracted"
    done
    expect_record "manifest={size=$(wc -c < "$(dirname "$0")/data/manifest_ok.txt") text=PRODUCT E2E Testprodukt|e2etest\\nCOMPONENT Engine"
    expect_temp_empty
    ;;
registry_kept)
    "$run" reg add 'HKCR\Software\Zelvanor\keep' /v v /t REG_SZ /d kept /f >/dev/null 2>&1 </dev/null
    "$run" reg add 'HKCR\Software\Zelvanor\test\deep\deeper' /f >/dev/null 2>&1 </dev/null
    launch setup_ok "-s"; expect_rc 0
    registry_key_exists 'HKCR\Software\Zelvanor\keep' || fail "an existing key lost its contents"
    ! registry_key_exists 'HKCR\Software\Zelvanor\test' || fail "the test key was left"
    "$run" reg delete 'HKCR\Software\Zelvanor' /f >/dev/null 2>&1 </dev/null
    ;;
registry_cleaned)
    launch setup_ok "-s"; expect_rc 0
    ;;
no_archive)
    launch setup_no_archive "-s"; expect_rc 2; expect_no_engine; expect_temp_empty
    ;;
damaged_head | damaged_payload | truncated)
    launch "setup_$case" "-s"; expect_rc 2; expect_no_record "Execute"; expect_temp_empty
    ;;
no_engine)
    launch setup_no_engine "-s"; expect_rc 2; expect_no_engine; expect_temp_empty
    ;;
no_factory)
    launch setup_no_factory "-s"; expect_rc 2; expect_no_engine; expect_temp_empty
    ;;
factory_makes_nothing)
    launch setup_ok "-s" "create=none"; expect_rc 2; expect_calls "QZXCreateInstance"
    expect_temp_empty
    ;;
occupied_temp_name)
    mkdir -p "$work/temp/~zvsetup" && echo planted > "$work/temp/~zvsetup/planted.txt"
    launch setup_ok "-s"; expect_rc 0
    expect_cwd "$(win "$work/temp")\\~zvsetu0"
    [ -f "$work/temp/~zvsetup/planted.txt" ] || fail "an occupied folder was touched"
    [ ! -e "$work/temp/~zvsetu0" ] || fail "~zvsetu0 was left"
    ;;
empty_leftover_reused)
    mkdir -p "$work/temp/~zvsetup"
    launch setup_ok "-s"; expect_rc 0
    expect_cwd "$(win "$work/temp")\\~zvsetup"
    expect_temp_empty
    ;;
signed_setup)
    # Signing appends a certificate table to the image; the launcher reads only
    # its resources, so a signed make-setup output must install as before.
    if ! command -v openssl >/dev/null || ! command -v osslsigncode >/dev/null; then
        echo "SKIP: openssl or osslsigncode missing"
        exit 77
    fi
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=E2E Testsignatur" \
        -keyout "$work/key.pem" -out "$work/cert.pem" >"$work/sign.out" 2>&1 ||
        fail "no throwaway key: $(cat "$work/sign.out")"
    osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -h sha256 \
        -n "E2E Referenzprodukt" -in "$bin/bin/setup_reference.exe" -out "$work/signed.exe" \
        >"$work/sign.out" 2>&1 || fail "signing failed: $(cat "$work/sign.out")"
    osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed.exe" >"$work/sign.out" 2>&1 ||
        fail "the signature does not verify: $(cat "$work/sign.out")"
    launch "$work/signed.exe" "-s -dest $(win "$work/dest")"; expect_rc 0
    diff -r -x install.log "$bin/product_reference" "$work/dest" >"$work/diff.out" 2>&1 ||
        fail "installed files differ: $(cat "$work/diff.out")"
    grep -qxF "ui silent" "$work/dest/install.log" || fail "install.log lacks 'ui silent'"
    expect_temp_empty
    ;;
*)
    fail "unknown case"
    ;;
esac
expect_registry_clean
echo "PASS ($case)"
