#!/usr/bin/env bash
# Grows the corpora kept in fuzz/corpus, from which every fuzz run starts:
# runs each target (or the ones named, e.g. settings_load_fuzz) for
# GLASSHOUND_FUZZ_SECONDS (default 600) on its kept corpus and on what earlier
# runs of this build found, then merges the new inputs into fuzz/corpus/NAME
# with -merge=1, which adds only those that reach code the kept ones do not.
# Needs the fuzz build: bash tools/build.sh fuzz. Commit what it adds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${GLASSHOUND_FUZZ_SECONDS:-600}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
status=0
for name in "${targets[@]}"; do
  exe=build/fuzz/$name
  kept=fuzz/corpus/$name
  found=build/fuzz/corpus/$name   # what the fuzz tests of this build found
  work=build/fuzz/grow/$name
  mkdir -p "$kept" "$found" "$work"
  before=$(ls "$kept" | wc -l)
  echo "fuzz-corpus: $name: $before kept inputs, fuzzing for $seconds s"
  if ! "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/grow/$name-" "$work" "$kept" "$found"; then
    echo "fuzz-corpus: $name found a failure: build/fuzz/grow/$name-*" >&2
    status=1
    continue
  fi
  # Judged by the code reached, not by how often (-use_counters=0): that keeps
  # the corpus to a few hundred small files.
  "$exe" -merge=1 -use_counters=0 -rss_limit_mb=2048 "$kept" "$work" "$found" 2>&1 |
    grep -E "MERGE-OUTER: [0-9]+ new files" || true
  echo "fuzz-corpus: $name: $(ls "$kept" | wc -l) kept inputs (was $before)"
done
exit $status
