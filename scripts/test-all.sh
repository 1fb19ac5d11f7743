#!/usr/bin/env bash
# The whole test run: installs what is missing, builds the native, sanitizer and
# Windows trees, runs their tests (the Windows ones under Wine), then gives each
# fuzzer a short run on its seed corpus. Ends with one summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

FUZZ_SECONDS=${FUZZ_SECONDS:-30}
presets=(${PRESETS:-native native-asan win32})

bash scripts/install-deps.sh

passed=0; failed=0; status=0
log_dir="$root/build/test-logs"; mkdir -p "$log_dir"

count_ctest() {  # adds the counts of one ctest summary to the totals
  local log=$1 line total fails
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1 || true)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    fails=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - fails)); failed=$((failed + fails))
  fi
}

for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  echo "=== $preset: tests"
  if ctest --preset "$preset" 2>&1 | tee "$log_dir/$preset.log"; then :; else status=1; fi
  count_ctest "$log_dir/$preset.log"
  if [ "$preset" = win32 ]; then
    WINEPREFIX="$root/build/win32/wineprefix" wineserver -k 2>/dev/null || true
  fi
done

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  echo "=== fuzzers: ${FUZZ_SECONDS}s each"
  cmake --preset native-fuzz >/dev/null
  cmake --build --preset native-fuzz -j "$(nproc)"
  for fuzzer in build/native-fuzz/fuzz/*_fuzz; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus="$root/build/fuzz-corpus/$name"; mkdir -p "$corpus"
    seeds="$root/fuzz/corpus/$name"; [ -d "$seeds" ] || seeds=
    if "$fuzzer" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=4096 -timeout=30 \
         "$corpus" $seeds >"$log_dir/$name.log" 2>&1; then
      echo "fuzz $name: ok ($(grep -Eo '#[0-9]+' "$log_dir/$name.log" | tail -n1) runs)"
      passed=$((passed + 1))
    else
      echo "fuzz $name: FAILED"; tail -n 40 "$log_dir/$name.log"
      failed=$((failed + 1)); status=1
    fi
  done
fi

echo "tests: $passed passed, $failed failed"
exit $status
