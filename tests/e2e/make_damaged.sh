#!/bin/sh
# Makes the damaged copies of a good container for the failure-path tests:
# its magic inverted, 64 bytes inverted in the middle, and the first half only.
# usage: make_damaged.sh <wine-run.sh> <e2e_helper.exe> <good.pkv> <output dir>
set -e
run=$1 helper=$2 good=$3 out=$4
size=$(wc -c < "$good")
"$run" "$helper" damage "$good" "$out/damaged_head.pkv" 0 4 </dev/null
"$run" "$helper" damage "$good" "$out/damaged_payload.pkv" $((size / 2)) 64 </dev/null
"$run" "$helper" truncate "$good" "$out/truncated.pkv" $((size / 2)) </dev/null
