#!/usr/bin/env bash
# Runs inside the development root: brings up the Wine prefix, a persistent
# wineserver, a virtual X display and a PulseAudio server with a null sink and
# source, runs the given command, then takes everything down again.
set -euo pipefail

# One prefix per checkout, so that several checkouts can run at once.
export WINEPREFIX=${WINEPREFIX:-/root/wineprefix-$(printf %s "$PWD" | sha1sum | cut -c1-10)}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko prompts, and a crash ends the process instead of opening winedbg.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export XDG_RUNTIME_DIR=/tmp/glasshound-run
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

pids=()
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  pulseaudio --kill >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" >/dev/null 2>&1 || true; done
  wait >/dev/null 2>&1 || true
}
trap cleanup EXIT

start_display() {
  if [ -n "${GLASSHOUND_USER_DISPLAY:-}" ]; then
    export DISPLAY=$GLASSHOUND_USER_DISPLAY
    return
  fi
  # Xvfb picks a free display number itself: other runs on this machine have
  # their own /tmp but share the abstract socket namespace.
  : >/tmp/xvfb.display
  # In a session of its own, so that Ctrl+C in the terminal reaches only the
  # scripts, which then end the run in order.
  setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>/tmp/xvfb.display >/tmp/xvfb.log 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    if [ -s /tmp/xvfb.display ]; then
      export DISPLAY=":$(head -n1 /tmp/xvfb.display)"
      xdpyinfo >/dev/null 2>&1 && return
    fi
    sleep 0.05
  done
  echo "env: Xvfb did not start" >&2
  exit 1
}

start_sound() {
  pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit --system=false \
    -n --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=glasshound_out sink_properties=device.description=Lautsprecher" \
    --load="module-null-source source_name=glasshound_in description=Eingang" \
    >/tmp/pulse.log 2>&1 || echo "env: PulseAudio did not start (sound tests will see no devices)" >&2
}

# The test card's sound, when GLASSHOUND_TESTBILD_TON is set: an input named
# like the test card ("Line In (Testbild)" pairs with "USB Testbild (Testbild)"),
# fed with a tone and a click at each whole second of the clock Wine's
# performance counter counts, on which the test card flashes.
start_testcard_sound() {
  [ -n "${GLASSHOUND_TESTBILD_TON:-}" ] || return 0
  local fifo=/tmp/testbild.fifo
  if ! pactl load-module module-pipe-source source_name=glasshound_testbild file=$fifo format=s16le rate=48000 \
      channels=2 "source_properties=\"device.description='Line In (Testbild)'\"" >/dev/null 2>>/tmp/pulse.log; then
    echo "env: the test card's sound input could not be made" >&2
    return 0
  fi
  setsid python3 "$(dirname "${BASH_SOURCE[0]}")/testcard_sound.py" $fifo </dev/null >/tmp/testbild.log 2>&1 &
  pids+=($!)
}

prepare_prefix() {
  local stamp_file=$WINEPREFIX/.glasshound-ready
  if [ ! -f "$stamp_file" ]; then
    echo "env: creating the Wine prefix (once, about 30 s)" >&2
    local t0=$SECONDS
    wineboot -i >/tmp/wineboot.log 2>&1 || true
    wineserver -w
    # DirectWrite and GDI have no Segoe UI here; draw it with an installed family.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Segoe UI" /t REG_SZ /d "DejaVu Sans" /f >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Segoe UI Semibold" /t REG_SZ /d "DejaVu Sans" /f >/dev/null 2>&1 || true
    wineserver -w
    touch "$stamp_file"
    echo "env: Wine prefix ready in $((SECONDS - t0)) s" >&2
  fi
}

start_wineserver() {
  wineserver -p >/dev/null 2>&1
  # Wine's background services inherit the output of the first Wine process of
  # the prefix and keep it open; let a throwaway process be that one.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

start_display
start_sound
start_testcard_sound
prepare_prefix
start_wineserver

"$@"
