#!/usr/bin/env bash
# Builds the exporter and the headless host, then exports the example scene (a small oval
# track) to out/oval.zet.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/main -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZETEXP_TESTS=OFF >/dev/null
cmake --build build/main -j"${JOBS:-$(nproc)}"

mkdir -p out
example=build/main/examples/oval
# The export runs in out/: the track's base name is taken from the output path relative to
# the current folder, and an error file, if any, lands there too.
build/main/headless/zetexp-host "$example/oval.json" \
  --plugcfg "$example/plugcfg" --cwd out --output out/oval.zet
