#!/bin/sh
# The sample product installed through the real launcher, under Wine:
#   sample_install.sh WINE_RUN PKV_EXE ZV_EMBED_EXE SETUP_STUB ENGINE_DLL HOLD_EXE SOURCE_DIR WORK_DIR
# stages examples/sample-product with sete3260.dll (and the empty folder git
# cannot keep), packs it with pkv, embeds it with zv-embed into the launcher
# stub, runs the setup.exe silently with -dest and compares the destination
# with the staged tree; then runs it again while readme.txt is held open,
# which must end with exit code 4 and readme.txt.zvnew beside the old file.
# Wine's output goes to files, so that Wine's helpers cannot hold ctest's pipe.
set -eu
wine_run=$1 pkv=$2 embed=$3 stub=$4 engine=$5 hold=$6 source=$7 work=$8
fail() {
  echo "FAIL: $*"
  exit 1
}
run() {
  "$wine_run" "$@" >wine.log 2>&1 </dev/null
}

rm -rf "$work"
mkdir -p "$work/stage"
cd "$work"
cp -r "$source/examples/sample-product/." stage/
mkdir -p stage/daten/leer
cp "$engine" stage/sete3260.dll
cp "$source/examples/sample-product.manifest" product.manifest
cp "$pkv" pkv.exe
cp "$embed" zv-embed.exe
cp "$stub" stub.exe
cp "$hold" hold.exe

run pkv.exe pack product.pkv -C stage . --manifest product.manifest || { cat wine.log; fail "pkv pack"; }
run zv-embed.exe stub.exe product.pkv setup.exe || { cat wine.log; fail "zv-embed"; }

# Z:\ is the Unix root under Wine.
dest_unix="$work/ziel"
dest_win="Z:$(printf '%s' "$dest_unix" | tr / '\\')"
code=0
run setup.exe -s -dest "$dest_win" || code=$?
[ "$code" -eq 0 ] || { cat wine.log; fail "setup.exe exit code $code, expected 0"; }
[ -d "$dest_unix/daten/leer" ] || fail "empty folder daten/leer not installed"
[ ! -e "$dest_unix/sete3260.dll" ] || fail "the engine library was installed"
for f in readme.txt lizenz.txt bin/muster.bin daten/werte.csv docs/handbuch/kapitel1.txt \
         docs/handbuch/kapitel2.txt; do
  cmp -s "stage/$f" "$dest_unix/$f" || fail "$f differs or is missing"
  win=$(printf '%s' "$f" | tr / '\\')
  grep -qxF "file $win" "$dest_unix/install.log" || fail "$f not in install.log"
done
tail -n 1 "$dest_unix/install.log" | grep -qxF "result ok" || fail "install.log does not end with result ok"

code=0
run hold.exe "$dest_win\\readme.txt" "setup.exe -s -postponereboot -dest $dest_win" || code=$?
[ "$code" -eq 4 ] || { cat wine.log; fail "held readme.txt: exit code $code, expected 4"; }
cmp -s stage/readme.txt "$dest_unix/readme.txt.zvnew" || fail "readme.txt.zvnew differs"
grep -qxF "pending readme.txt" "$dest_unix/install.log" || fail "no pending record"
grep -qxF "postpone-reboot yes" "$dest_unix/install.log" || fail "postpone-reboot not logged"

cd /
rm -rf "$work"
echo "sample product installed through setup.exe (exit 0), held file replaced at restart (exit 4)"
