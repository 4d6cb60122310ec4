#!/usr/bin/env bash
# Builds and runs glasshound.exe under Wine. Without a display of the user's
# own, the virtual display is photographed into build/screen.png once a second.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh windows || exit 1
shooter=
if [ -z "${GLASSHOUND_USER_DISPLAY:-}" ]; then
  echo "run: no display of your own; build/screen.png shows the virtual display ($DISPLAY)" >&2
  ( while sleep 1; do
      import -window root -display "$DISPLAY" build/screen.png.tmp.png 2>/dev/null \
        && mv -f build/screen.png.tmp.png build/screen.png
    done ) &
  shooter=$!
fi
wine build/windows/glasshound.exe "$@" &
app=$!
trap 'kill -INT $app 2>/dev/null; wineserver -k 2>/dev/null' INT TERM
wait $app
rc=$?
[ -n "$shooter" ] && kill "$shooter" 2>/dev/null
exit $rc
