#!/usr/bin/env bash
# CI for Windows, for 64-bit and for 32-bit Windows in turn: the test preset cross-built with
# mingw-w64 and its CTest suite run under Wine, in a Wine prefix inside the build folder and
# with a wineserver that this script starts and always stops, so that no Wine process outlives
# the run. Then the zip for Windows users: built from the release preset with cpack, unpacked,
# its files checked, and its marlowen.exe run under Wine through the bundled example's whole
# cycle, whose files must come out byte for byte as the POSIX build leaves them.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== Windows builds (mingw-w64), tests under Wine"
# 32-bit programs run under Wine's 32-bit half, a package of the i386 architecture. Installs
# nothing: .ci/run runs it in a testbed that has these (.ci/testbeds/windows).
bash .ci/require.sh g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine32:i386 \
  cmake ninja-build g++ unzip icoutils

jobs=$(nproc)
if [ "$jobs" -gt 6 ]; then
  jobs=6
fi
export WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d

work=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-windows.XXXXXX")
prefixes=()
stop_wine() {
  local prefix
  for prefix in "${prefixes[@]}"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap stop_wine EXIT
trap 'exit 130' INT TERM HUP

# The prefix of a build, the one cmake/wine-run.sh uses for it, made ready before anything runs
# Wine (the build itself runs the test program to find its tests): a server that stays until
# stopped, and Wine's helper processes started once, all with their streams on /dev/null, since
# a program that started them would have its stderr held open by them.
start_wine() {
  export WINEPREFIX=$PWD/$1/wineprefix
  prefixes+=("$WINEPREFIX")
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  /usr/lib/wine/wine64 wineboot.exe -i </dev/null >/dev/null 2>&1
}

# The POSIX build, to compare with.
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"

run=$work/run
case $run in
  *[[:space:]]*) echo "windows.sh: the temporary folder $run holds a space; set TMPDIR"; exit 1 ;;
esac
# The example named by its DOS path (Wine's Z: is /), the same command line for both builds.
# Wine joins its arguments with one space and quotes only those that hold one, so the tail,
# given word by word, arrives exactly as typed.
tail_dos="Z:${run//\//\\}\\mail/..\\queue/File Robot/.TIC/1"
read -r -a tail_words <<<"$tail_dos"

# cycle NAME PROGRAM...: the whole cycle of the example in $run, left in $work/NAME: a run,
# the mailer empties every entry, a second run. The consoles go to $work/NAME-1 and -2.
cycle() {
  local name=$1 round status
  shift
  rm -rf "$run"
  mkdir -p "$run/queue"
  cp -R examples/mail examples/files "$run/"
  for round in 1 2; do
    status=0
    "$@" </dev/null >"$work/$name-$round" || status=$?
    [ $status -eq 0 ] ||
      { echo "$name, run $round: exit status $status"; cat "$work/$name-$round"; exit 1; }
    if [ $round -eq 1 ]; then
      cp -R "$run" "$work/$name-converted"
      for entry in "$run"/queue/*; do : >"$entry"; done
    fi
  done
  mv "$run" "$work/$name"
}
cycle posix build/marlowen "$tail_dos"

# check_windows BITS TEST-PRESET RELEASE-PRESET RELEASE-FOLDER PACKAGE-PRESET [CTEST-ARGUMENT...]
check_windows() {
  local bits=$1 test_preset=$2 release_preset=$3 release_folder=$4 package_preset=$5
  shift 5
  echo "== $bits-bit Windows: tests under Wine"
  local started=$SECONDS
  start_wine "build-$test_preset"
  echo "== the Wine prefix: $((SECONDS - started)) s"
  started=$SECONDS
  cmake --preset "$test_preset"
  cmake --build --preset "$test_preset" -j "$jobs"
  echo "== the $bits-bit Windows test build: $((SECONDS - started)) s"
  started=$SECONDS
  # Under load, Wine now and then fails to start a program at all ("cannot start marlowen.exe:
  # error 1359"): the tests that failed run once more, alone, and must pass then.
  if ! ctest --preset "$test_preset" -j "$jobs" "$@"; then
    echo "== $bits-bit Windows: the failed tests once more, one at a time"
    ctest --preset "$test_preset" --rerun-failed --output-on-failure
  fi
  echo "== the $bits-bit Windows tests under Wine: $((SECONDS - started)) s"

  started=$SECONDS
  echo "== $bits-bit Windows: the zip"
  cmake --preset "$release_preset" >/dev/null
  cmake --build --preset "$release_preset" -j "$jobs"
  cpack --preset "$package_preset"
  local version zip
  version=$(sed -n 's/^project(marlowen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  zip=$release_folder/marlowen-$version-win$bits.zip
  [ -f "$zip" ] || { echo "windows.sh: no $zip"; exit 1; }
  local unpacked=$work/zip$bits
  mkdir "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  # Exactly these five files, at the top of the zip.
  local listing
  listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  [ "$listing" = "LICENSE.txt README.txt marlowen-bso.exe marlowen.cmd marlowen.exe " ] ||
    { echo "the zip holds: $listing"; exit 1; }
  # Texts a Windows sysop reads in Notepad or a console: plain ASCII, every line ended by CR LF,
  # none longer than 79 columns. README.txt and LICENSE.txt are made from the sources at their
  # side, the batch file is stored as it is shipped.
  local text
  for text in README.txt LICENSE.txt marlowen.cmd; do
    if LC_ALL=C grep -q $'[^\t\r -~]' "$unpacked/$text"; then
      echo "$text holds a character that is not plain ASCII:"
      LC_ALL=C grep -n $'[^\t\r -~]' "$unpacked/$text"
      exit 1
    fi
    if [ -n "$(tail -c1 "$unpacked/$text")" ] || grep -q $'[^\r]$\|^$' "$unpacked/$text"; then
      echo "$text has a line that does not end in CR LF"
      exit 1
    fi
    if tr -d '\r' <"$unpacked/$text" | awk 'length($0) > 79 { exit 1 }'; then :; else
      echo "$text has a line longer than 79 columns"
      exit 1
    fi
  done
  sed 's/$/\r/' packaging/windows/README.txt | cmp - "$unpacked/README.txt" ||
    { echo "README.txt is not packaging/windows/README.txt with CR LF line ends"; exit 1; }
  sed 's/$/\r/' LICENSE | cmp - "$unpacked/LICENSE.txt" ||
    { echo "LICENSE.txt is not LICENSE with CR LF line ends"; exit 1; }
  cmp examples/windows/marlowen.cmd "$unpacked/marlowen.cmd" ||
    { echo "marlowen.cmd is not examples/windows/marlowen.cmd"; exit 1; }

  # Stripped programs for the right machine that need no DLL beside them: they import only
  # DLLs that come with Windows.
  local exe=$unpacked/marlowen.exe program objdump format dlls dll
  if [ "$bits" = 64 ]; then
    objdump=x86_64-w64-mingw32-objdump format=pei-x86-64
  else
    objdump=i686-w64-mingw32-objdump format=pei-i386
  fi
  for program in marlowen.exe marlowen-bso.exe; do
    "$objdump" -f "$unpacked/$program" | grep -q "file format $format" ||
      { echo "$program is not $format:"; "$objdump" -f "$unpacked/$program"; exit 1; }
    if "$objdump" -h "$unpacked/$program" | grep -q '\.debug_'; then
      echo "$program is not stripped"
      exit 1
    fi
    dlls=$("$objdump" -p "$unpacked/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
      tr '[:upper:]' '[:lower:]' | sort -u)
    [ -n "$dlls" ] || { echo "no DLL imports found in $program"; exit 1; }
    for dll in $dlls; do
      case $dll in
        kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ntdll.dll) ;;
        *) echo "$program imports $dll, which does not come with Windows"; exit 1 ;;
      esac
    done
    echo "zip: $(basename "$zip"), $(stat -c %s "$unpacked/$program") bytes $program," \
      "imports ${dlls//$'\n'/ }"
  done

  # The version Explorer shows, in the version resource's strings and in its numbers (the
  # fixed part: its signature, its layout version, then file and product version, each as
  # major.minor and patch.0 in two little-endian words), and the manifest.
  local strings field hex words major minor patch
  strings=$(wrestool -x --raw --type=16 "$exe" | tr -d '\0')
  for field in "ProductNameMarlowen" "FileVersion$version" "ProductVersion$version" \
    "MIT licence"; do
    grep -qF "$field" <<<"$strings" || { echo "no $field in the version resource"; exit 1; }
  done
  IFS=. read -r major minor patch <<<"$version"
  le16() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }
  words=$(le16 "$minor")$(le16 "$major")$(le16 0)$(le16 "$patch")
  hex=$(wrestool -x --raw --type=16 "$exe" | od -An -tx1 -v | tr -d ' \n')
  [[ $hex == *bd04effe00000100$words$words* ]] ||
    { echo "the version resource's numbers are not $version"; exit 1; }
  local manifest
  manifest=$(wrestool -x --raw --type=24 --name=1 "$exe")
  grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" ||
    { echo "the manifest does not ask to run asInvoker"; exit 1; }
  # Windows 7, 8, 8.1, 10 and 11.
  for field in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
    1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -q "supportedOS Id=\"{$field}\"" <<<"$manifest" ||
      { echo "the manifest does not name the Windows of $field"; exit 1; }
  done
  echo "marlowen.exe holds its version resource ($version) and its manifest"

  # The unpacked program through the example's whole cycle, as the POSIX build went through it.
  cycle "win$bits" /usr/lib/wine/wine64 "$exe" "${tail_words[@]}"
  grep -qx $'Finished!\r' "$work/win$bits-1" ||
    { echo "no Finished! from marlowen.exe:"; cat "$work/win$bits-1"; exit 1; }
  local entries
  entries=$(cd "$work/win$bits-converted/queue" && printf '%s ' *)
  [ "$entries" != '* ' ] || { echo "marlowen.exe wrote no queue entry"; exit 1; }
  diff -r "$work/posix-converted" "$work/win$bits-converted" ||
    { echo "marlowen.exe converted the example otherwise than build/marlowen"; exit 1; }
  diff -r "$work/posix" "$work/win$bits" ||
    { echo "marlowen.exe cleaned up otherwise than build/marlowen"; exit 1; }
  # The same conversion and clean-up lines on the console, each naming the message by its DOS
  # path; Wine lists a folder sorted by name, not in the Linux directory's order, so the order
  # may differ.
  local round
  conversions() { tr -d '\r' <"$1" | grep -e '-->' | sort; }
  for round in 1 2; do
    cmp <(conversions "$work/win$bits-$round") <(conversions "$work/posix-$round") || {
      echo "marlowen.exe's lines of run $round differ from build/marlowen's:"
      cat "$work/win$bits-$round"
      exit 1
    }
  done
  echo "marlowen.exe from the zip wrote the queue entries ${entries}and cleaned up after them" \
    "exactly as build/marlowen does"

  # The batch file, run by Wine's cmd with its folders made those of a copy of the example:
  # it makes its log folder, logs the run and ends with 0; with a log it cannot open it ends
  # with 1. Then with BSO set to an outbound: the entries are handed over to its flow files,
  # and once those are gone (the mailer sent the files), the next run cleans up.
  local net=$work/net$bits net_dos
  net_dos="Z:${net//\//\\}"
  mkdir -p "$net/OUTBOUND"
  cp -R examples/mail "$net/NETMAIL"
  cp -R examples/files "$net/files"
  cp "$exe" "$net/MARLOWEN.EXE"
  cp "$unpacked/marlowen-bso.exe" "$net/MARLOWEN-BSO.EXE"
  sed "s/^SET NET=.*/SET NET=${net_dos//\\/\\\\}\r/" "$unpacked/marlowen.cmd" >"$net/MARLOWEN.CMD"
  status=0
  /usr/lib/wine/wine64 cmd /c "$net_dos\\MARLOWEN.CMD" </dev/null >"$work/cmd$bits" || status=$?
  [ $status -eq 0 ] || { echo "MARLOWEN.CMD: ERRORLEVEL $status"; cat "$work/cmd$bits"; exit 1; }
  grep -qx $'Finished!\r' "$net/LOG/MARLOWEN.LOG" ||
    { echo "MARLOWEN.CMD logged no Finished!"; cat "$net/LOG/MARLOWEN.LOG"; exit 1; }
  [ ! -e "$net/OUTB" ] || { echo "MARLOWEN.CMD without BSO made an outbound"; exit 1; }
  mkdir "$net/OUTB"
  sed -i "s/^SET BSO=.*/SET BSO=--outbound ${net_dos//\\/\\\\}\\\\OUTB --address 2:234\/5\r/" \
    "$net/MARLOWEN.CMD"
  /usr/lib/wine/wine64 cmd /c "$net_dos\\MARLOWEN.CMD" </dev/null >"$work/cmd$bits" || status=$?
  [ $status -eq 0 ] ||
    { echo "MARLOWEN.CMD with BSO: ERRORLEVEL $status"; cat "$net/LOG/MARLOWEN.LOG"; exit 1; }
  local flow file
  for flow in 01590006.flo:NEWS.ZIP 00fa000c.clo:NODELIST.ZIP 01590006.hlo:WEEKLY.ZIP \
    ../OUTB.001/01590006.pnt/00000003.flo:POINTS.ZIP; do
    file=${flow#*:} flow=$net/OUTB/${flow%%:*}
    tr -d '\r' <"$flow" 2>/dev/null | grep -qiF -- "\\files\\$file" ||
      { echo "MARLOWEN.CMD with BSO: $file not in $flow"; cat "$net/LOG/MARLOWEN.LOG"; exit 1; }
  done
  find "$net/OUTB" "$net/OUTB.001" -name '*.?lo' -delete
  /usr/lib/wine/wine64 cmd /c "$net_dos\\MARLOWEN.CMD" </dev/null >"$work/cmd$bits" || status=$?
  [ $status -eq 0 ] && [ ! -e "$net/NETMAIL/1.MSG" ] && [ ! -e "$net/NETMAIL/5.MSG" ] ||
    { echo "MARLOWEN.CMD with BSO did not clean up:"; cat "$net/LOG/MARLOWEN.LOG"; exit 1; }
  rm -r "$net/LOG"
  mkdir -p "$net/LOG/MARLOWEN.LOG"
  status=0
  /usr/lib/wine/wine64 cmd /c "$net_dos\\MARLOWEN.CMD" </dev/null >"$work/cmd$bits" 2>&1 ||
    status=$?
  [ $status -eq 1 ] ||
    { echo "MARLOWEN.CMD with a log it cannot write: ERRORLEVEL $status, not 1"; exit 1; }
  echo "MARLOWEN.CMD made its log folder and logged the run, handed the entries over to an" \
    "outbound and cleaned up once they were sent; without a log it ended with 1"
  echo "== the $bits-bit Windows zip: $((SECONDS - started)) s"
}

check_windows 64 windows-test windows-release build-windows windows-package
# The same program, built for 32 bits: everything but the kill test, whose stops at random
# moments exercise nothing that the width of a pointer changes, and which takes most of the
# suite's time.
check_windows 32 windows32-test windows32-release build-windows32 windows32-package \
  -E '^killedRun\.'
