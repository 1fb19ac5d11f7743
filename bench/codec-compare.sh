#!/usr/bin/env bash
# Compares our block codec with bzip2, xz and zstd on corpora built from real
# files of this machine, in one run, single-threaded: compressed size, ratio
# (original / compressed), compression and decompression time. Every result is
# checked to decompress to the original.
#
#   bench/codec-compare.sh [zvcodec binary] [work dir]
#
# Corpora: a tar of /usr/include/c++, and, where Wine is installed, a tar of
# its Windows DLLs (the first ZV_DLL_MB megabytes of them by name, default
# 32). Our codec runs with p = 6 and p = ZV_LARGE_P (default 20). Times are
# medians of ZV_RUNS runs (default 3) pinned to one processor.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
zvcodec=${1:-$here/../build/xform/bench/zvcodec}
work=${2:-$(mktemp -d)}
dll_mb=${ZV_DLL_MB:-32}
large_p=${ZV_LARGE_P:-20}
mkdir -p "$work"

[ -x "$zvcodec" ] || { echo "no zvcodec at $zvcodec (build the zvcodec target)" >&2; exit 2; }
for tool in bzip2 xz zstd tar; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

corpora=()
if [ -d /usr/include/c++ ]; then
    tar -cf "$work/cxx-headers.tar" -C /usr/include c++
    corpora+=("$work/cxx-headers.tar")
fi
for dir in /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows /usr/lib/wine; do
    if compgen -G "$dir/*.dll" >/dev/null; then
        # Whole DLLs, by name, until the size limit is reached.
        ( cd "$dir" && ls -1 ./*.dll | sort | awk -v limit=$((dll_mb * 1048576)) \
            '{ cmd = "stat -c %s " $0; cmd | getline size; close(cmd);
               if (total + size > limit) exit; total += size; print }' ) > "$work/dlls.list"
        tar -cf "$work/wine-dlls.tar" -C "$dir" -T "$work/dlls.list"
        corpora+=("$work/wine-dlls.tar")
        break
    fi
done
[ ${#corpora[@]} -gt 0 ] || { echo "no corpus files found" >&2; exit 2; }

# Seconds of user + system CPU time of one command (single-threaded tools, so
# this is their running time without the noise of other load).
# Each command runs ZV_RUNS times (default 3) and the median counts; all of
# them run on one processor (ZV_CPU, default the last) where taskset is
# there, so that every codec meets the same cache and clock.
runs=${ZV_RUNS:-3}
pin=()
if command -v taskset >/dev/null; then
    pin=(taskset -c "${ZV_CPU:-$(($(nproc) - 1))}")
fi
cpu_seconds() {
    local i
    for ((i = 0; i < runs; i++)); do
        "${pin[@]}" /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1
        awk '{ printf "%.2f\n", $1 + $2 }' "$work/time"
    done | sort -n | awk '{ t[NR] = $1 } END { printf "%.2f", t[int((NR + 1) / 2)] }'
}

# run NAME COMPRESS-CMD DECOMPRESS-CMD: commands read $in / $packed and write
# $packed / $unpacked through sh -c.
run() {
    local name=$1 compress=$2 decompress=$3
    local packed=$work/packed unpacked=$work/unpacked
    local ctime dtime size
    ctime=$(cpu_seconds sh -c "$compress")
    dtime=$(cpu_seconds sh -c "$decompress")
    cmp -s "$in" "$unpacked" || { echo "$name: round trip FAILED on $in" >&2; exit 1; }
    size=$(stat -c %s "$packed")
    printf "%-16s %12d %7.3f %8.2f %8.2f %8.2f %8.2f\n" "$name" "$size" \
        "$(awk -v a="$orig" -v b="$size" 'BEGIN { print a / b }')" "$ctime" "$dtime" \
        "$(awk -v a="$orig" -v t="$ctime" 'BEGIN { print (t > 0 ? a / t / 1048576 : 0) }')" \
        "$(awk -v a="$orig" -v t="$dtime" 'BEGIN { print (t > 0 ? a / t / 1048576 : 0) }')"
    rm -f "$packed" "$unpacked"
}

for in in "${corpora[@]}"; do
    orig=$(stat -c %s "$in")
    export in work
    echo
    echo "$(basename "$in"): $orig bytes"
    printf "%-16s %12s %7s %8s %8s %8s %8s\n" codec size ratio "comp s" "dec s" "comp MB/s" "dec MB/s"
    run "zvcodec -p 6" "$zvcodec -p 6 \"\$in\" \"\$work/packed\"" \
        "$zvcodec -d \"\$work/packed\" \"\$work/unpacked\""
    run "zvcodec -p $large_p" "$zvcodec -p $large_p \"\$in\" \"\$work/packed\"" \
        "$zvcodec -d \"\$work/packed\" \"\$work/unpacked\""
    run "bzip2 -9" "bzip2 -9 -c \"\$in\" > \"\$work/packed\"" \
        "bzip2 -d -c \"\$work/packed\" > \"\$work/unpacked\""
    run "xz -6" "xz -6 -T1 -c \"\$in\" > \"\$work/packed\"" \
        "xz -d -T1 -c \"\$work/packed\" > \"\$work/unpacked\""
    run "zstd -19" "zstd -q -19 --single-thread -c \"\$in\" > \"\$work/packed\"" \
        "zstd -q -d -c \"\$work/packed\" > \"\$work/unpacked\""
done
