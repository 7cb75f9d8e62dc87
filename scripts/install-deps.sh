#!/usr/bin/env bash
# Installs, with apt-get, whatever of the build's needs this Debian 12 machine lacks.
#   install-deps.sh            the Linux build and tests
#   install-deps.sh windows    also the 32-bit Windows build and Wine
#   install-deps.sh fuzz       also clang and its sanitizer and libFuzzer runtimes
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in g++ cmake make libgtest-dev nlohmann-json3-dev; do
  have "$p" || need+=("$p")
done
if [ "${1:-}" = windows ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    updated=
  fi
  for p in g++-mingw-w64-i686 wine wine32:i386 xvfb x11-apps imagemagick binutils-mingw-w64-i686; do
    have "$p" || need+=("$p")
  done
fi
if [ "${1:-}" = fuzz ]; then
  for p in clang libclang-rt-14-dev; do
    have "$p" || need+=("$p")
  done
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi
