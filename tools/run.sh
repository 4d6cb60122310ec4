#!/usr/bin/env bash
# Builds glasshound.exe (only the program, not the tests) and runs it under
# Wine, with the test card and its sound as the card unless
# GLASSHOUND_TESTQUELLE names a test source of your own. Without a display of
# the user's own the program runs on a Wine desktop in the virtual display:
# build/screen.png is a photograph of it taken about once a second, and with
# --vnc (or GLASSHOUND_VNC set) a VNC server on localhost shows it and takes
# the mouse and keys. Ctrl+C closes the program's window, so that it saves its
# settings and ends as on Windows, and then takes the environment down.
#
#   tools/run.sh [--vnc] [--] [ARGS...]
set -uo pipefail
cd "$(dirname "$0")/.."
say() { printf 'run: %s\n' "$*" >&2; }

vnc=${GLASSHOUND_VNC:+1}
while [ $# -gt 0 ]; do
  case "$1" in
    --vnc) vnc=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done

t0=$SECONDS
say "building glasshound.exe"
bash tools/build.sh --target glasshound windows || exit 1
say "built in $((SECONDS - t0)) s"
exe=build/windows/glasshound.exe

# Without a test source of one's own: the test card, 1920 x 1080 at 59.94 Hz in
# NV12, BT.709 limited range. Its sound input comes from tools/env.sh.
if [ -z "${GLASSHOUND_TESTQUELLE:-}" ]; then
  mkdir -p build/testbild
  cat >build/testbild/testbild.json <<'JSON'
{ "name": "USB Testbild (Testbild)", "pattern": "bars", "format": "NV12", "width": 1920, "height": 1080,
  "fps": 59.94, "matrix": "bt709", "range": "limited", "hdr": "sdr", "interlaced": "progressive" }
JSON
  GLASSHOUND_TESTQUELLE=$PWD/build/testbild/testbild.json
  say "the card is the test card (build/testbild/testbild.json) with its sound on \"Line In (Testbild)\";"
  say "set GLASSHOUND_TESTQUELLE to a description of your own to play something else"
fi
# A test source given as a Linux path is handed over as a Windows one.
if [[ "$GLASSHOUND_TESTQUELLE" == /* ]]; then
  GLASSHOUND_TESTQUELLE=$(winepath -w "$GLASSHOUND_TESTQUELLE" 2>/dev/null)
fi
export GLASSHOUND_TESTQUELLE

shooter= vnc_pid=
if [ -z "${GLASSHOUND_USER_DISPLAY:-}" ]; then
  say "no display of your own: the program runs in a virtual display;"
  say "build/screen.png shows it (renewed every second)"
  ( while sleep 1; do
      import -window root -display "$DISPLAY" build/screen.tmp.png 2>/dev/null \
        && mv -f build/screen.tmp.png build/screen.png
    done ) &
  shooter=$!
  if [ -n "$vnc" ]; then
    if command -v x11vnc >/dev/null; then
      setsid x11vnc -display "$DISPLAY" -localhost -autoport 5900 -forever -shared -nopw -quiet \
        </dev/null >/tmp/x11vnc.log 2>&1 &
      vnc_pid=$!
      port=
      for _ in $(seq 100); do
        port=$(sed -n 's/^PORT=\([0-9]*\)$/\1/p' /tmp/x11vnc.log | head -n1)
        [ -n "$port" ] && break
        kill -0 "$vnc_pid" 2>/dev/null || break
        sleep 0.1
      done
      if [ -n "$port" ]; then
        say "VNC server on localhost:$port only (no password; nobody else can reach it). From your own machine:"
        say "  ssh -N -L $port:localhost:$port $(id -un)@$(hostname -f 2>/dev/null || hostname)"
        say "then point a VNC viewer at localhost:$port: click, right-click and type as on Windows"
      else
        say "the VNC server did not start (see /tmp/x11vnc.log inside the environment)"
      fi
    else
      say "x11vnc is missing from the environment (./dev setup makes a root with it)"
    fi
  fi
  # A Wine desktop draws window frames and titles, as Windows would.
  desktop=(explorer /desktop=Glasshound,1920x1080)
else
  desktop=()
fi
say "Ctrl+C closes the program (it saves its settings) and ends the run"
# In a session of its own: Ctrl+C reaches only this script, which then closes
# the window as a user would.
setsid wine "${desktop[@]}" "$exe" "$@" &
app=$!

closing=
close_program() {
  [ -n "$closing" ] && return
  closing=1
  say "closing the program's window and waiting for it to save and end"
  # taskkill without /f posts WM_CLOSE to the program's windows; it has to run
  # on the program's desktop to find them.
  wine "${desktop[@]}" taskkill /im glasshound.exe >/dev/null 2>&1 &
}
trap close_program INT TERM

# wait returns early when a signal arrives; after that the program gets 20 s
# to save and end.
rc= deadline=
while kill -0 "$app" 2>/dev/null; do
  if [ -z "$closing" ]; then
    wait "$app"
    rc=$?
    [ -n "$closing" ] && rc=
    continue
  fi
  [ -n "$deadline" ] || deadline=$((SECONDS + 20))
  if [ "$SECONDS" -ge "$deadline" ]; then
    say "the program did not end within 20 s; ending it"
    wineserver -k 2>/dev/null
  fi
  sleep 0.2
done
[ -n "$rc" ] || { wait "$app" 2>/dev/null; rc=$?; }
[ -n "$closing" ] && say "the program has ended (exit $rc); taking the environment down"
# The desktop stays while anything runs on it; the program has ended now.
wineserver -k 2>/dev/null
[ -n "$shooter" ] && kill "$shooter" 2>/dev/null
[ -n "$vnc_pid" ] && kill "$vnc_pid" 2>/dev/null
exit $rc
