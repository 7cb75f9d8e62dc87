#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test; then again with
# AddressSanitizer and UndefinedBehaviorSanitizer; then a short fuzz run of every reader; last
# the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}

# The presets of CMakePresets.json: ci is the dev build (RelWithDebInfo, warnings as errors,
# benchmarks) in build/ci, which test-windows.sh and fuzz.sh reuse; asan runs the tests with
# ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1.
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
ctest --preset ci -j"$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

# A short run of every reader's fuzz target (clang, libFuzzer, ASan/UBSan).
bash scripts/fuzz.sh 10

# The 32-bit Windows build: zetexp.dle and its checks under Wine (installs what it lacks).
bash scripts/test-windows.sh
