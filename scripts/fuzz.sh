#!/usr/bin/env bash
# Builds the libFuzzer targets of every reader with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz, makes their seed corpora, and runs each target
# for the given number of seconds (default 20), four at a time. Exits non-zero when a target
# finds a fault, naming it; the failing input is kept in build/fuzz/findings/<target>/.
#   fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=4
bash scripts/install-deps.sh fuzz

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZETEXP_FUZZ=ON \
  -DZETEXP_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" --target fuzz >/dev/null

# Seeds, made fresh each run (no corpus is kept in the repository).
seeds=$build/seeds
rm -rf "$seeds" "$build/findings"
example=$build/examples/oval
"$build/fuzz/make_fuzz_seeds" "$seeds" . "$example"

# The track seed: the example exported by zetexp-host. The plug-in module does not link with
# clang's static sanitizer runtime, so the host comes from an ordinary build: build/ci when
# scripts/test.sh has made it, else build/fuzz-host.
hostbuild=build/ci
if [ ! -f "$hostbuild/CMakeCache.txt" ]; then
  hostbuild=build/fuzz-host
  cmake -S . -B "$hostbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZETEXP_TESTS=OFF >/dev/null
fi
cmake --build "$hostbuild" -j"$jobs" --target zetexp-host-module >/dev/null
# A folder without a '.' in its path (mktemp's default tmp.XXXXXXXXXX has one): the settings
# file, which finds an image path's end by its first '.', then keeps the example's choices.
work=$(mktemp -d /tmp/zetexp-fuzz-XXXXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$example" "$work/example"
"$hostbuild/headless/zetexp-host" "$work/example/oval.json" --plugcfg "$work/example/plugcfg" \
  --cwd "$work" --output "$work/oval.zet" >/dev/null
cp "$work/oval.zet" "$seeds/fuzz_track/oval.zet"

targets=(fuzz_tga fuzz_events fuzz_levels fuzz_ita fuzz_settings fuzz_scene fuzz_rc fuzz_track fuzz_json)
run() {
  local t=$1
  mkdir -p "$build/findings/$t" "$build/corpus/$t"
  # The corpus grows in build/corpus from one run to the next; the seeds are read, not changed.
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
       -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "$seeds/$t" \
       >"$build/findings/$t.log" 2>&1; then
    echo "fuzz: $t ok"
  else
    echo "fuzz: $t FAILED (input in $build/findings/$t/, log $build/findings/$t.log)"
    tail -n 40 "$build/findings/$t.log"
    return 1
  fi
}
pids=()
failed=0
for t in "${targets[@]}"; do
  run "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge $jobs ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit $failed
