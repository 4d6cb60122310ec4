#!/usr/bin/env bash
# Configures (when needed) and builds the given presets inside the environment.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ "${presets[0]:-all}" = all ] && presets=(windows)
mkdir -p build
for p in "${presets[@]}"; do
  if [ ! -f "build/$p/CMakeCache.txt" ]; then
    cmake --preset "$p" >"build/$p.configure.log" 2>&1 || { cat "build/$p.configure.log"; exit 1; }
  fi
  # GLASSHOUND_JOBS limits the parallel compile jobs (several checkouts building at once).
  cmake --build --preset "$p" ${GLASSHOUND_JOBS:+-j "$GLASSHOUND_JOBS"}
done
