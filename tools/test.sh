#!/usr/bin/env bash
# Builds every configuration and runs every test: the platform-neutral tests
# natively (AddressSanitizer + UBSan), the threading tests under
# ThreadSanitizer, the fuzz targets for a fixed budget, and the Windows tests
# and whole-program tests under Wine. The program is also built with clang
# (windows-clang), for its warnings only: that build has no tests of its own.
set -uo pipefail
cd "$(dirname "$0")/.."
presets=(native native-tsan fuzz windows windows-clang)
[ $# -gt 0 ] && presets=("$@")
build_only=(windows-clang)

t0=$SECONDS
bash tools/build.sh "${presets[@]}" || { echo "test: build failed"; exit 1; }
echo "test: built ${presets[*]} in $((SECONDS - t0)) s"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

passed=0 failed=0 status=0
for p in "${presets[@]}"; do
  [[ " ${build_only[*]} " == *" $p "* ]] && continue
  t1=$SECONDS
  log=build/$p/ctest.log
  # Verbose into the log; on the terminal each test program as it starts and
  # as it ends with its time, the failures and the summary.
  echo "test: $p: running its test programs (full output in $log)"
  : >"$log"  # emptied first, so that the tail below never shows the last run's lines
  ctest --preset "$p" -V -j "${GLASSHOUND_JOBS:-$(nproc)}" >"$log" 2>&1 &
  ctest_pid=$!
  tail -n +1 --pid=$ctest_pid -f "$log" 2>/dev/null | grep --line-buffered -E \
    '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#|\[  FAILED  \]|tests passed|tests failed|Total Test time|^The following tests|^\s+[0-9]+ - ' \
    | sed -u -E 's/^ +Start +[0-9]+: (.*)/test: started \1/'
  wait $ctest_pid
  rc=$?
  [ "$rc" = 0 ] || status=1
  p_ok=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | awk '{print $6 - $1}' | tail -1)
  p_bad=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | awk '{print $1}' | tail -1)
  passed=$((passed + ${p_ok:-0})); failed=$((failed + ${p_bad:-0}))
  [ -n "$p_ok" ] || { [ "$rc" = 0 ] || failed=$((failed + 1)); }
  echo "test: $p finished in $((SECONDS - t1)) s (exit $rc)"
done
echo "test: all done in $((SECONDS - t0)) s"
echo "${passed} passed, ${failed} failed"
exit $status
