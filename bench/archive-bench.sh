#!/usr/bin/env bash
# Extraction and packing against the codec alone, on the same bytes:
#   extract time / time to decode the container's payload alone (<= 1.25)
#   pack time    / time to compress the entry stream alone     (<= 1.25)
# Usage: bench/archive-bench.sh [BUILD_DIR] [MAX_LIBRARY_BYTES]
# The tree is /usr/include/c++/12 plus Wine's 32-bit libraries up to
# MAX_LIBRARY_BYTES (default 40000000). Each step runs three times; the best
# time counts. Prints the figures and exits 1 when a ratio is above 1.25.
set -euo pipefail
build=${1:-build/native}
max_library_bytes=${2:-40000000}
pkv=$(cd "$build" && pwd)/tools/pkv
[ -x "$pkv" ] || { echo "no pkv in $build/tools (build the pkv target first)"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/include" "$work/tree/lib"
cp -r /usr/include/c++/12/. "$work/tree/include/"
libraries=/usr/lib/i386-linux-gnu/wine/i386-windows
if [ -d "$libraries" ]; then
  total=0
  for file in "$libraries"/*.dll; do
    size=$(stat -c %s "$file")
    [ $((total + size)) -le "$max_library_bytes" ] || continue
    cp "$file" "$work/tree/lib/"
    total=$((total + size))
  done
fi
cd "$work"

best() {  # best of three runs of "$@", in seconds
  local best_time="" start end elapsed
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best_time" ] || awk -v a="$elapsed" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
      best_time=$elapsed
    fi
  done
  echo "$best_time"
}
fresh_extract() { rm -rf dest; "$pkv" extract c.pkv dest; }
fresh_pack() { rm -f c.pkv; "$pkv" pack c.pkv -C tree .; }

pack_time=$(best fresh_pack)
# The payload starts after the magic, T, the table, M and the manifest.
table=$(od -An -tu1 -j4 -N4 c.pkv | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
manifest=$(od -An -tu1 -j$((8 + table)) -N4 c.pkv | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
tail -c +$((12 + table + manifest + 1)) c.pkv >payload.z
"$pkv" decompress payload.z entries.bin
decode_time=$(best "$pkv" decompress payload.z entries.out)
extract_time=$(best fresh_extract)
compress_time=$(best "$pkv" compress entries.bin entries.z)
"$pkv" verify c.pkv

bytes=$(stat -c %s entries.bin)
files=$(find tree -type f | wc -l)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
within() { awk -v r="$1" 'BEGIN { exit !(r <= 1.25) }'; }
extract_ratio=$(ratio "$extract_time" "$decode_time")
pack_ratio=$(ratio "$pack_time" "$compress_time")
printf 'tree: %d files, entry stream %d bytes, container %d bytes\n' "$files" "$bytes" "$(stat -c %s c.pkv)"
printf 'decode payload alone  %8.3f s\n' "$decode_time"
printf 'extract container     %8.3f s   ratio %s (limit 1.25)\n' "$extract_time" "$extract_ratio"
printf 'compress entry stream %8.3f s\n' "$compress_time"
printf 'pack tree             %8.3f s   ratio %s (limit 1.25)\n' "$pack_time" "$pack_ratio"
status=0
within "$extract_ratio" || { echo "extraction too slow"; status=1; }
within "$pack_ratio" || { echo "packing too slow"; status=1; }
exit $status
