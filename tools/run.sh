#!/usr/bin/env bash
# Builds glasshound.exe (only the program, not the tests) and runs it under
# Wine. Without a display of the user's own the program runs on a Wine desktop
# in the virtual display, which nobody can click or type into: that run is for
# watching build/screen.png, a photograph of the display taken about once a
# second, and ends with Ctrl+C.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh --target glasshound windows || exit 1
exe=build/windows/glasshound.exe
# A test source given as a Linux path is handed over as a Windows one.
if [[ "${GLASSHOUND_TESTQUELLE:-}" == /* ]]; then
  GLASSHOUND_TESTQUELLE=$(winepath -w "$GLASSHOUND_TESTQUELLE" 2>/dev/null)
  export GLASSHOUND_TESTQUELLE
fi
shooter=
if [ -z "${GLASSHOUND_USER_DISPLAY:-}" ]; then
  echo "run: no display of your own: the program runs in a virtual display, for watching only;" >&2
  echo "run: build/screen.png shows it (renewed every second); Ctrl+C ends the run" >&2
  ( while sleep 1; do
      import -window root -display "$DISPLAY" build/screen.tmp.png 2>/dev/null \
        && mv -f build/screen.tmp.png build/screen.png
    done ) &
  shooter=$!
  # A Wine desktop draws window frames and titles, as Windows would.
  launch=(wine explorer /desktop=Glasshound,1920x1080 "$exe")
else
  launch=(wine "$exe")
fi
"${launch[@]}" "$@" &
app=$!
trap 'kill -INT $app 2>/dev/null; wineserver -k 2>/dev/null' INT TERM
wait $app
rc=$?
# The desktop stays while anything runs on it; the program has ended now.
wineserver -k 2>/dev/null
[ -n "$shooter" ] && kill "$shooter" 2>/dev/null
exit $rc
