#!/usr/bin/env bash
# Builds the 32-bit Windows side (zetexp.dle, zetexp-host.exe, the test programs of
# tests/windows) with mingw-w64 and runs its checks, the programs under Wine in a virtual X
# display, each with a time limit. Ends with one line "Windows tests: N passed, M failed" and
# fails when M > 0.
#
#   bash scripts/test-windows.sh
#
# Every check is one line of the list at the end of this file:
#   check NAME FUNCTION [ARGS...]              a shell check (exit status 0: passed)
#   wine_check NAME SECONDS PROGRAM [ARGS...]  a Windows program run under Wine (exit 0: passed)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$(date +%s)

bash scripts/install-deps.sh windows

build=$root/build/windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j"${JOBS:-4}"
tests=$build/tests/windows
dle=$build/zetexp/zetexp.dle

# The example scene's data (images, .ita, templates), the Linux host and the track comparer,
# from the Linux build that test.sh makes (configured the same way here when it is missing):
# the dialog tests read the example, and the Windows track of the example is compared with the
# Linux one.
linux=$root/build/ci
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZETEXP_WERROR=ON -DZETEXP_BENCHMARKS=ON >/dev/null
fi
cmake --build "$linux" --target example_oval zetexp-host-module compare_tracks -j"${JOBS:-4}" >/dev/null
example=$linux/examples/oval
export ZETEXP_EXAMPLE_DIR=$example

# The exports below take the example from a copy in a scratch folder of this script's choosing,
# and the long path's track goes there too: the settings file finds the end of an image path by
# its first '.', so that the folder the repository lies in (zetexp.git, say) must not reach it,
# and the long path must not depend on how long that folder's path is.
scratch=$(mktemp -d /tmp/zetexp-windows-XXXXXXXX)
trap 'rm -rf "$scratch"' EXIT
clean_example=$scratch/example
mkdir -p "$clean_example"
cp -r "$example/." "$clean_example/"
rm -f "$clean_example/plugcfg/zetExp.cfg"
objdump=i686-w64-mingw32-objdump

# ---- Wine ------------------------------------------------------------------------------------
# One 32-bit prefix for the build, made once. Managed=N: without a window manager, Wine would
# otherwise wait about 2 s at every dialog close.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEARCH=win32
if [ ! -f "$WINEPREFIX/.zetexp-ready" ]; then
  rm -rf "$WINEPREFIX"
  echo "Setting up the Wine prefix $WINEPREFIX"
  timeout 180 xvfb-run -a sh -c 'wineboot -i && wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /t REG_SZ /d N /f && wineserver -w' \
    >"$build/wineprefix.log" 2>&1 || { cat "$build/wineprefix.log"; echo "Wine prefix set-up failed"; exit 1; }
  touch "$WINEPREFIX/.zetexp-ready"
fi

# ---- The checks' bookkeeping ------------------------------------------------------------------
logs=$build/test-logs
rm -rf "$logs" && mkdir -p "$logs"
passed=0
failed=0
failures=()

record() {  # NAME STATUS SECONDS
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
    printf 'PASS  %-40s %3ds\n' "$1" "$3"
  else
    failed=$((failed + 1))
    failures+=("$1")
    printf 'FAIL  %-40s %3ds (exit %d)\n' "$1" "$3" "$2"
    sed 's/^/    | /' "$logs/$1.log"
  fi
}

# check NAME FUNCTION [ARGS...]: runs a shell function of this file; its output goes to the log.
check() {
  local name=$1 t0=$SECONDS status=0
  shift
  "$@" >"$logs/$name.log" 2>&1 || status=$?
  record "$name" "$status" $((SECONDS - t0))
}

# wine_check NAME SECONDS PROGRAM [ARGS...]: runs a Windows program under Wine in its own
# virtual display, waits for Wine to finish, and stops everything after SECONDS. Exit status 0
# passes.
wine_check() {
  local name=$1 limit=$2 t0=$SECONDS status=0
  shift 2
  local attempt
  for attempt in 1 2; do
    status=0
    timeout -k 10 "$limit" xvfb-run -a -s "-screen 0 1280x1024x24" \
      sh -c '"$@"; rc=$?; wineserver -w; exit $rc' sh wine "$@" >"$logs/$name.log" 2>&1 || status=$?
    # Two runs starting at once may pick the same free display; the loser's Xvfb does not start.
    grep -q "Xvfb failed to start" "$logs/$name.log" || break
  done
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "timed out after ${limit}s" >>"$logs/$name.log"
    wineserver -k >/dev/null 2>&1 || true  # this prefix's server only
  fi
  record "$name" "$status" $((SECONDS - t0))
}

# ---- Shell checks -----------------------------------------------------------------------------

# The export table names the library zetexp.dle and holds the five functions by name, at
# ordinals 1 to 5 (objdump prints an ordinal less one in brackets).
check_exports() {
  local table
  table=$("$objdump" -p "$dle")
  grep -E '^Name[[:space:]]+[0-9a-f]+ zetexp\.dle$' <<<"$table" || { echo "export table does not name zetexp.dle"; return 1; }
  grep -E '^Ordinal Base[[:space:]]+1$' <<<"$table" || { echo "ordinal base is not 1"; return 1; }
  local names
  names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | grep -E '^\s+\[' |
          sed -E 's/^\s+\[\s*([0-9]+)\] (.*)$/\1 \2/' | sort -n)
  echo "$names"
  local expected=$'0 LibDescription\n1 LibNumberClasses\n2 LibClassDesc\n3 LibVersion\n4 CanAutoDefer'
  [ "$names" = "$expected" ] || { echo "expected exports (ordinal-1 name):"; echo "$expected"; return 1; }
}

# Only system DLLs are imported: the C and C++ runtimes are inside the library.
check_system_imports() {
  local file=$1 imports bad
  imports=$("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  echo "$imports"
  bad=$(grep -vxE 'kernel32\.dll|user32\.dll|gdi32\.dll|comctl32\.dll|comdlg32\.dll|msvcrt\.dll|advapi32\.dll|shell32\.dll|version\.dll' <<<"$imports" || true)
  [ -z "$bad" ] || { echo "not a system DLL: $bad"; return 1; }
}

# A 32-bit PE DLL with the resources of zetexp.rc in French (France): string table, dialogs
# 102 and 103, version block.
check_resources() {
  file "$dle" | grep -q 'PE32 executable (DLL).*Intel 80386' || { file "$dle"; return 1; }
  local rc
  rc=$(i686-w64-mingw32-windres --input "$dle" --output-format rc)
  local want
  for want in 'Name: 102\.' 'Name: 103\.' '^STRINGTABLE' '^1 VERSIONINFO'; do
    grep -qE "$want" <<<"$rc" || { echo "missing resource: $want"; return 1; }
  done
  # LANGUAGE 12, 1 is LANG_FRENCH, SUBLANG_FRENCH; every resource carries it.
  local languages
  languages=$(grep -E '^LANGUAGE' <<<"$rc" | sort -u)
  echo "$languages"
  [ "$languages" = "LANGUAGE 12, 1" ] || { echo "resources not all French (France)"; return 1; }
}

# The example scene exported by the Linux host and by zetexp-host.exe through the real DLL and
# dialog, each in its own folder with its own copy of the configuration folder, then compared:
# identical but for the padding, whose seed is the time of each export; the comparer finds
# each seed and requires the Linux track rebuilt with the Windows seed to equal the Windows
# track byte for byte.
example_out=$build/example-export
winpath() { printf 'Z:%s' "${1//\//\\}"; }
prepare_example_export() {
  rm -rf "$example_out" && mkdir -p "$example_out/linux" "$example_out/windows"
  cp -r "$clean_example/plugcfg" "$example_out/linux/plugcfg"
  cp -r "$clean_example/plugcfg" "$example_out/windows/plugcfg"
  rm -f "$example_out"/*/plugcfg/zetExp.cfg
  date +%s >"$example_out/first-seed"
  "$linux/headless/zetexp-host" "$clean_example/oval.json" --plugcfg "$example_out/linux/plugcfg" \
    --cwd "$example_out/linux" --output "$example_out/linux/oval.zet"
}
compare_example_export() {
  local seeds=($(( $(cat "$example_out/first-seed") - 1 )) $(( $(date +%s) + 1 )))
  "$linux/tests/compare_tracks" "$example_out/linux/oval.zet" "$example_out/windows/oval.zet" \
    --seeds "${seeds[@]}" || return 1
  # The comparer is not blind: the Windows track with two words of its first block swapped (the
  # block's checksum, the sum of its words, stays right) must be refused, naming the first
  # changed byte.
  local changed=$example_out/changed.zet
  cp "$example_out/windows/oval.zet" "$changed"
  dd if="$example_out/windows/oval.zet" of="$changed" bs=1 skip=5004 seek=5000 count=4 conv=notrunc status=none
  dd if="$example_out/windows/oval.zet" of="$changed" bs=1 skip=5000 seek=5004 count=4 conv=notrunc status=none
  local out
  if out=$("$linux/tests/compare_tracks" "$example_out/linux/oval.zet" "$changed" --seeds "${seeds[@]}"); then
    echo "a changed byte was not seen: $out"
    return 1
  fi
  echo "$out"
  grep -qE "stream byte 500[0-7] differs" <<<"$out"
}

# The example exported by zetexp-host.exe through the real DLL and dialog to the longest whole
# path that Windows allows (259 characters; a track name of at most 250): the track is
# written, and nothing is left beside it, nor in the configuration folder.
long_out=$scratch/long-path-export
long_track() {
  local dir base
  dir=$(winpath "$long_out/")
  base=$((259 - ${#dir} - 4))
  [ "$base" -le 250 ] || base=250
  printf '%s%s.zet' "$dir" "$(head -c "$base" /dev/zero | tr '\0' n)"
}
prepare_long_path_export() {
  rm -rf "$long_out" && mkdir -p "$long_out"
  cp -r "$clean_example/plugcfg" "$long_out/plugcfg"
  rm -f "$long_out/plugcfg/zetExp.cfg"
  local track
  track=$(long_track)
  echo "track path of ${#track} characters: $track"
}
check_long_path_export() {
  local track listing
  track=$(basename "$(long_track | tr '\\' /)")
  listing=$(cd "$long_out" && ls -A | sort)
  [ "$listing" = "$(printf '%s\n' "$track" plugcfg | sort)" ] || { echo "folder holds:"; echo "$listing"; return 1; }
  [ "$(ls -A "$long_out/plugcfg" | sort | tr '\n' ' ')" = "zetExp.cfg zetexp.evt zetexp.ia " ] ||
    { echo "configuration folder holds:"; ls -A "$long_out/plugcfg"; return 1; }
  local size
  size=$(stat -c %s "$long_out/$track")
  [ "$size" -gt 0 ] && [ $((size % 16384)) -eq 0 ] || { echo "track of $size bytes"; return 1; }
}

# ---- The checks -------------------------------------------------------------------------------
check exports               check_exports
check dll-imports           check_system_imports "$dle"
check dll-resources         check_resources
if [ -f headless/scripted_user_win32.cpp ]; then  # the Windows host needs its scripted user
  check host-imports        check_system_imports "$build/headless/zetexp-host.exe"
  wine_check host-info 60   "$build/headless/zetexp-host.exe" --info
fi
wine_check library-face 120 "$tests/library_face_test.exe"
wine_check atomic-output 120 "$tests/atomic_output_test.exe"
wine_check held-file 120    "$tests/held_file_test.exe"
wine_check car-start-precision 120 "$tests/car_start_precision_test.exe"
wine_check dialogs 300       "$tests/dialog_test.exe"
if [ -f headless/scripted_user_win32.cpp ]; then
  check example-export-linux  prepare_example_export
  wine_check example-export-windows 120 "$build/headless/zetexp-host.exe" "$(winpath "$clean_example/oval.json")" \
    --plugcfg "$(winpath "$example_out/windows/plugcfg")" --cwd "$(winpath "$example_out/windows")" \
    --output "$(winpath "$example_out/windows/oval.zet")"
  check example-tracks-match  compare_example_export
  check long-path-prepare     prepare_long_path_export
  wine_check long-path-export-windows 120 "$build/headless/zetexp-host.exe" "$(winpath "$clean_example/oval.json")" \
    --plugcfg "$(winpath "$long_out/plugcfg")" --cwd "$(winpath "$long_out")" --output "$(long_track)"
  check long-path-track       check_long_path_export
fi

# ---- Summary ----------------------------------------------------------------------------------
echo "Windows part took $(( $(date +%s) - started ))s"
echo "Windows tests: $passed passed, $failed failed"
if [ "$failed" -gt 0 ]; then
  echo "failed: ${failures[*]} (logs in $logs)"
  exit 1
fi
