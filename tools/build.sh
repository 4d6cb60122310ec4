#!/usr/bin/env bash
# Configures (when needed) and builds the given presets inside the environment.
#   tools/build.sh [--target NAME]... [PRESET...]   (no preset or "all": windows)
# With --target only the named targets and what they need are built.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
while [ $# -gt 0 ] && [ "$1" = --target ]; do
  [ $# -ge 2 ] || { echo "build: --target needs a name" >&2; exit 2; }
  targets+=(--target "$2")
  shift 2
done
presets=("$@")
[ "${presets[0]:-all}" = all ] && presets=(windows)
mkdir -p build
for p in "${presets[@]}"; do
  t0=$SECONDS
  if [ ! -f "build/$p/CMakeCache.txt" ]; then
    echo "build: configuring $p (CMake, once per build folder)" >&2
    cmake --preset "$p" >"build/$p.configure.log" 2>&1 || { cat "build/$p.configure.log"; exit 1; }
  fi
  echo "build: building $p${targets:+ (${targets[*]})}" >&2
  # GLASSHOUND_JOBS limits the parallel compile jobs (several checkouts building at once).
  build=(cmake --build --preset "$p" ${GLASSHOUND_JOBS:+-j "$GLASSHOUND_JOBS"} "${targets[@]}")
  if [ "$p" = windows-clang ]; then
    # GNU ld notes at every link that clang's copies of the standard
    # exceptions' type-name strings are not padded like the ones in GCC's
    # libstdc++ (the same text; one copy is kept). Only that note is left out.
    if ! "${build[@]}" 2>&1 | { grep -v 'duplicate section .* has different size' || true; }; then
      exit 1
    fi
  else
    "${build[@]}"
  fi
  echo "build: $p in $((SECONDS - t0)) s"
done
