#!/usr/bin/env bash
# Our setup.exe against NSIS installers of the same payload, in one run:
# setup.exe size, and the wall time of a silent install under Wine, from the
# start of the installer to its exit with every file in place (median of
# ZV_RUNS runs, after one untimed run, with a Wine server kept warm); and for
# ours where that time goes: unpacking, the engine's installation, removing
# the temporary directory.
#
#   bench/setup-compare.sh [work dir]
#
# Installers per payload:
#   ours        pkv make-setup DIR -o ours.exe --manifest M --engine sete3260.dll --stub setup-stub.exe
#               run as  ours.exe -s -dest <folder>
#   nsis-bzip2  makensis with SetCompressor /SOLID bzip2, run as  nsis.exe /S /D=<folder>
#   nsis-lzma   makensis with SetCompressor /SOLID lzma
# Payloads: the sample product; a copy of /usr/include/c++/12; Wine's 32-bit
# Windows DLLs, the first ZV_DLL_MB megabytes (default 6) by name, with their
# debug sections stripped as shipped DLLs would be. Every installed tree is
# compared with the payload (our install.log left aside): both installers
# must install byte-identical trees.
#
# Environment:
#   ZV_NATIVE_BUILD  build tree with the native pkv (default build/native)
#   ZV_WIN32_BUILD   build tree with setup-stub.exe and sete3260.dll (default build/win32)
#   ZV_RUNS          timed runs per installer (default 5)
#   ZV_PHASE_RUNS    traced runs of ours for the breakdown (default 3)
#   ZV_DLL_MB        megabytes of Wine DLLs in the third payload (default 6)
# Missing targets are built (configuring the tree with its preset when it does
# not exist); makensis comes from the Debian package nsis, which is installed
# with apt-get when missing (it is a benchmark peer, not a project dependency).
#
# Targets it reports: our setup.exe no larger than NSIS with bzip2, and our
# install no slower than NSIS with LZMA. Exits 1 when an install fails or the
# trees differ; a missed target only shows in the report.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
native=${ZV_NATIVE_BUILD:-$source_dir/build/native}
win32=${ZV_WIN32_BUILD:-$source_dir/build/win32}
runs=${ZV_RUNS:-5}
phase_runs=${ZV_PHASE_RUNS:-3}
dll_mb=${ZV_DLL_MB:-6}
work=${1:-$source_dir/build/setup-compare}

case "$work" in
  *[[:space:]]*) echo "the work dir must not contain white space: $work" >&2; exit 2 ;;
esac
mkdir -p "$work"
work=$(cd "$work" && pwd)
native=$(cd "$native" 2>/dev/null && pwd || echo "$native")
win32=$(cd "$win32" 2>/dev/null && pwd || echo "$win32")

for tool in wine wineboot wineserver cmake cmp diff; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
if ! command -v makensis >/dev/null; then
  echo "makensis is missing: installing the Debian package nsis with apt-get"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get install -y nsis >"$work/apt-nsis.log" 2>&1 || { cat "$work/apt-nsis.log"; exit 2; }
  else
    sudo apt-get install -y nsis >"$work/apt-nsis.log" 2>&1 || { cat "$work/apt-nsis.log"; exit 2; }
  fi
fi

# build TREE PRESET TARGET... : configures TREE with PRESET when it has no
# build files yet, then builds the targets.
build() {
  local tree=$1 preset=$2
  shift 2
  if [ ! -f "$tree/build.ninja" ]; then
    echo "configuring $tree ($preset)"
    (cd "$source_dir" && cmake --preset "$preset" -B "$tree" >"$work/configure-$preset.log" 2>&1) ||
      { cat "$work/configure-$preset.log"; exit 2; }
  fi
  cmake --build "$tree" --target "$@" >"$work/build-$preset.log" 2>&1 ||
    { tail -40 "$work/build-$preset.log"; exit 2; }
}
build "$native" native pkv
build "$win32" win32 setup-stub sete3260
pkv=$native/tools/pkv
stub=$win32/tools/setup-stub.exe
engine=$win32/engine/reference/sete3260.dll

# ---- Wine: a prefix of the benchmark's own, its server kept running --------
export WINEPREFIX=$work/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win32
if [ ! -f "$WINEPREFIX/.zv-ready" ]; then
  echo "creating the Wine prefix $WINEPREFIX (once, about 20 s)"
  wineboot --init >/dev/null 2>&1 </dev/null
  wineserver -w
  touch "$WINEPREFIX/.zv-ready"
fi
# A server of this prefix may be running already (then -p refuses): keep it.
wineserver -p >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit 0 >/dev/null 2>&1 </dev/null

windows_path() {  # Z:\ is the Unix root under Wine
  printf 'Z:%s' "$1" | tr / '\\'
}

# ---- payloads ---------------------------------------------------------------
payloads=$work/payloads
rm -rf "$payloads"
mkdir -p "$payloads"

cp -r "$source_dir/examples/sample-product" "$payloads/sample"
mkdir -p "$payloads/sample/daten/leer"  # git cannot keep the empty folder
cp "$source_dir/examples/sample-product.manifest" "$payloads/sample.manifest"
names=(sample)

if [ -d /usr/include/c++/12 ]; then
  cp -r /usr/include/c++/12 "$payloads/cxx-headers"
  printf 'PRODUCT C++ headers 12|CxxHeaders\nCOMPONENT Headers|12.0.0.0|vector\n' \
    >"$payloads/cxx-headers.manifest"
  names+=(cxx-headers)
fi

for dir in /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows; do
  compgen -G "$dir/*.dll" >/dev/null || continue
  mkdir -p "$payloads/wine-dlls"
  total=0 limit=$((dll_mb * 1048576))
  for file in "$dir"/*.dll; do
    target=$payloads/wine-dlls/$(basename "$file")
    if command -v i686-w64-mingw32-strip >/dev/null; then
      i686-w64-mingw32-strip --strip-debug -o "$target" "$file" 2>/dev/null || cp "$file" "$target"
    else
      cp "$file" "$target"
    fi
    size=$(stat -c %s "$target")
    if [ $((total + size)) -gt "$limit" ]; then
      rm -f "$target"
      break
    fi
    total=$((total + size))
  done
  printf 'PRODUCT Wine libraries|WineLibs\nCOMPONENT Libraries|8.0.0.0|%s\n' \
    "$(ls "$payloads/wine-dlls" | head -1)" >"$payloads/wine-dlls.manifest"
  names+=(wine-dlls)
  break
done

# ---- installers -------------------------------------------------------------
# nsis_script PAYLOAD COMPRESSOR OUT.exe : a silent-capable installer that
# copies the payload into $INSTDIR, empty folders included (File /r skips them).
nsis_script() {
  local payload=$1 compressor=$2 out=$3
  printf 'Name "%s"\n' "$(basename "$payload")"
  printf 'OutFile "%s"\n' "$out"
  printf 'SetCompressor /SOLID %s\n' "$compressor"
  printf 'RequestExecutionLevel user\n'
  printf 'InstallDir "$PROGRAMFILES\\%s"\n' "$(basename "$payload")"
  printf 'ShowInstDetails nevershow\n'
  printf 'Section\n'
  printf '  SetOutPath "$INSTDIR"\n'
  printf '  File /r "%s/*"\n' "$payload"
  (cd "$payload" && find . -mindepth 1 -type d -empty | sort) | while read -r folder; do
    printf '  CreateDirectory "$INSTDIR\\%s"\n' "$(printf '%s' "${folder#./}" | tr / '\\')"
  done
  printf 'SectionEnd\n'
}

installers=$work/installers
rm -rf "$installers"
mkdir -p "$installers"
for name in "${names[@]}"; do
  "$pkv" make-setup "$payloads/$name" -o "$installers/$name-ours.exe" \
    --manifest "$payloads/$name.manifest" --engine "$engine" --stub "$stub" \
    >"$installers/$name-ours.log" 2>&1 || { cat "$installers/$name-ours.log"; exit 1; }
  for compressor in bzip2 lzma; do
    nsis_script "$payloads/$name" "$compressor" "$installers/$name-nsis-$compressor.exe" \
      >"$installers/$name-nsis-$compressor.nsi"
    makensis -V2 "$installers/$name-nsis-$compressor.nsi" >"$installers/$name-nsis-$compressor.log" 2>&1 ||
      { cat "$installers/$name-nsis-$compressor.log"; exit 1; }
  done
done

# ---- runs -------------------------------------------------------------------
# run_install KIND EXE DEST : one silent install into DEST (removed first); prints
# the wall time in milliseconds; fails on a non-zero exit code.
run_install() {
  local kind=$1 exe=$2 dest=$3 start end code=0
  rm -rf "$dest"
  start=$(date +%s%N)
  if [ "$kind" = ours ]; then
    wine "$exe" -s -dest "$(windows_path "$dest")" >"$work/run.log" 2>&1 </dev/null || code=$?
  else
    wine "$exe" /S "/D=$(windows_path "$dest")" >"$work/run.log" 2>&1 </dev/null || code=$?
  fi
  end=$(date +%s%N)
  if [ "$code" -ne 0 ]; then
    echo "$exe exited with $code" >&2
    cat "$work/run.log" >&2
    return 1
  fi
  echo $(((end - start) / 1000000))
}

# run_phases EXE DEST : one silent install of ours with Wine's module trace;
# prints "extraction engine after" in milliseconds: from the first module
# load to the engine's load (the launcher unpacking), from there to the
# engine's unload (the installation), and from there to the exit (removing
# the temporary directory; with the few ms of Wine start-up before the trace).
run_phases() {
  local exe=$1 dest=$2 start end
  rm -rf "$dest"
  start=$(date +%s%N)
  WINEDEBUG=+timestamp,+loaddll wine "$exe" -s -dest "$(windows_path "$dest")" \
    >/dev/null 2>"$work/phases.log" </dev/null || return 1
  end=$(date +%s%N)
  awk -v wall=$(((end - start) / 1000000)) '
    /loaddll/ && first == "" { first = $1 + 0 }
    /loaddll/ && /sete3260/ && /Loaded/ && load == "" { load = $1 + 0 }
    /loaddll/ && /sete3260/ && /Unloaded/ { unload = $1 + 0 }
    END {
      if (load == "" || unload == "") exit 1
      printf "%d %d %d\n", (load - first) * 1000, (unload - load) * 1000, wall - (unload - first) * 1000
    }' "$work/phases.log"
}

median() {  # of the numbers given
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# same_tree PAYLOAD DEST : the installed tree equals the payload, byte for
# byte, folders included; our install.log is not part of the payload.
same_tree() {
  diff -r --no-dereference -x install.log "$1" "$2" >"$work/diff.log" 2>&1
}

kib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1024 }'; }
seconds() { awk -v ms="$1" 'BEGIN { printf "%.2f", ms / 1000 }'; }

declare -A size ms phases
status=0
for name in "${names[@]}"; do
  dest_base=$work/dest/$name
  for kind in ours nsis-bzip2 nsis-lzma; do
    exe=$installers/$name-$kind.exe
    size[$name,$kind]=$(stat -c %s "$exe")
    run_install "${kind%%-*}" "$exe" "$dest_base-$kind" >/dev/null || { status=1; continue; }
    if ! same_tree "$payloads/$name" "$dest_base-$kind"; then
      echo "$name: the $kind install differs from the payload:" >&2
      head -20 "$work/diff.log" >&2
      status=1
      continue
    fi
    times=()
    for _ in $(seq "$runs"); do
      times+=("$(run_install "${kind%%-*}" "$exe" "$dest_base-$kind")") || { status=1; break; }
    done
    ms[$name,$kind]=$(median "${times[@]}")
    if [ "$kind" = ours ]; then
      extraction=() engine_ms=() after=()
      for _ in $(seq "$phase_runs"); do
        read -r e g a < <(run_phases "$exe" "$dest_base-$kind") || break
        extraction+=("$e") engine_ms+=("$g") after+=("$a")
      done
      if [ "${#extraction[@]}" -gt 0 ]; then
        phases[$name]="$(median "${extraction[@]}") $(median "${engine_ms[@]}") $(median "${after[@]}")"
      fi
    fi
    same_tree "$payloads/$name" "$dest_base-$kind" || { echo "$name: $kind tree differs" >&2; status=1; }
  done
  # Both installers' trees, against each other as well.
  if [ -d "$dest_base-ours" ] && [ -d "$dest_base-nsis-lzma" ]; then
    diff -r -x install.log "$dest_base-ours" "$dest_base-nsis-lzma" >/dev/null ||
      { echo "$name: ours and nsis-lzma installed different trees" >&2; status=1; }
  fi
done

# ---- report -----------------------------------------------------------------
echo
echo "setup-stub.exe $(stat -c %s "$stub") bytes, sete3260.dll $(stat -c %s "$engine") bytes;" \
  "makensis $(makensis -VERSION); $runs timed runs each, median"
printf '\n%-12s %6s %10s | %12s %12s %12s | %8s %8s %8s\n' payload files "size KiB" \
  "ours KiB" "bzip2 KiB" "lzma KiB" "ours s" "bzip2 s" "lzma s"
for name in "${names[@]}"; do
  files=$(find "$payloads/$name" -type f | wc -l)
  bytes=$(du -sb "$payloads/$name" | cut -f1)
  printf '%-12s %6d %10s | %12s %12s %12s | %8s %8s %8s\n' "$name" "$files" "$(kib "$bytes")" \
    "$(kib "${size[$name,ours]}")" "$(kib "${size[$name,nsis-bzip2]}")" \
    "$(kib "${size[$name,nsis-lzma]}")" \
    "$(seconds "${ms[$name,ours]:-0}")" "$(seconds "${ms[$name,nsis-bzip2]:-0}")" \
    "$(seconds "${ms[$name,nsis-lzma]:-0}")"
done
echo
echo "ours, where the time goes (median of $phase_runs runs with Wine's module trace, s):"
printf '%-12s %10s %10s %10s\n' payload unpacking engine "temp+exit"
for name in "${names[@]}"; do
  [ -n "${phases[$name]:-}" ] || continue
  read -r e g a <<<"${phases[$name]}"
  printf '%-12s %10s %10s %10s\n' "$name" "$(seconds "$e")" "$(seconds "$g")" "$(seconds "$a")"
done
echo
for name in "${names[@]}"; do
  ours_size=${size[$name,ours]} bzip2_size=${size[$name,nsis-bzip2]}
  if [ "$ours_size" -le "$bzip2_size" ]; then
    verdict="met"
  else
    verdict="missed by $(kib $((ours_size - bzip2_size))) KiB"
  fi
  printf '%-12s size <= NSIS bzip2: %s\n' "$name" "$verdict"
  if [ -n "${ms[$name,ours]:-}" ] && [ -n "${ms[$name,nsis-lzma]:-}" ]; then
    if [ "${ms[$name,ours]}" -le "${ms[$name,nsis-lzma]}" ]; then
      verdict="met"
    else
      verdict="missed by $(seconds $((ms[$name,ours] - ms[$name,nsis-lzma]))) s"
    fi
    printf '%-12s time <= NSIS lzma:  %s\n' "$name" "$verdict"
  fi
done
[ "$status" -eq 0 ] || echo "FAILED: an install failed or installed a different tree (see above)"
exit "$status"
