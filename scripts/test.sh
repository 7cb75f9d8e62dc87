#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test; then again with
# AddressSanitizer and UndefinedBehaviorSanitizer; last the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}

cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZETEXP_WERROR=ON -DZETEXP_BENCHMARKS=ON >/dev/null
cmake --build build/ci -j"$jobs"
(cd build/ci && ctest --output-on-failure -j"$jobs")

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DZETEXP_WERROR=ON -DZETEXP_SANITIZE=ON >/dev/null
cmake --build build/asan -j"$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

# The 32-bit Windows build: zetexp.dle and its checks under Wine (installs what it lacks).
bash scripts/test-windows.sh
