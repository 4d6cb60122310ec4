#!/usr/bin/env bash
# Builds and runs glasshound.exe under Wine. Without a display of the user's
# own the program runs on a Wine desktop in the virtual display, which is
# photographed into build/screen.png about once a second.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh windows || exit 1
exe=build/windows/glasshound.exe
shooter=
if [ -z "${GLASSHOUND_USER_DISPLAY:-}" ]; then
  echo "run: no display of your own; build/screen.png shows the virtual display" >&2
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
