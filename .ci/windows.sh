#!/usr/bin/env bash
# CI for Windows: the windows-test preset cross-built with mingw-w64, and the whole CTest suite
# run under Wine, in a Wine prefix inside the build folder and with a wineserver that this script
# starts and always stops, so that no Wine process outlives the run. Then the zip for Windows
# users: built from the windows-release preset with cpack, unpacked, its files checked, and its
# marlowen.exe run under Wine on a copy of the bundled example, which must come out byte for
# byte as the POSIX build leaves it.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== Windows build (mingw-w64), tests under Wine"
packages=(g++-mingw-w64-x86-64-posix wine64 cmake ninja-build g++ unzip)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}"
fi

jobs=$(nproc)
if [ "$jobs" -gt 6 ]; then
  jobs=6
fi
build=build-windows-test
# The same prefix as the one cmake/wine-run.sh uses for this build; set before anything runs
# Wine, since the build itself runs the test program to find its tests.
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d
mkdir -p "$WINEPREFIX"

work=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-windows.XXXXXX")
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop_wine EXIT
trap 'exit 130' INT TERM HUP

# A server that stays until stopped, and Wine's helper processes started once, all with their
# streams on /dev/null: a program that started them would have its stderr held open by them.
started=$SECONDS
wineserver -p </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wine64 wineboot.exe -i </dev/null >/dev/null 2>&1
echo "== the Wine prefix: $((SECONDS - started)) s"

started=$SECONDS
cmake --preset windows-test
cmake --build --preset windows-test -j "$jobs"
echo "== the Windows test build: $((SECONDS - started)) s"
started=$SECONDS
ctest --preset windows-test -j "$jobs"
echo "== the Windows tests under Wine: $((SECONDS - started)) s"

started=$SECONDS
echo "== the Windows zip"
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release -j "$jobs"
cpack --preset windows-package
version=$(sed -n 's/^project(marlowen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=build-windows/marlowen-$version-win64.zip
[ -f "$zip" ] || { echo "windows.sh: no $zip"; exit 1; }
mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
# Exactly three files, at the top of the zip.
listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listing" = "README.txt marlowen.cmd marlowen.exe " ] ||
  { echo "the zip holds: $listing"; exit 1; }
# README.txt is the README with CR LF line ends, and no line ends in a bare LF.
if grep -q $'[^\r]$\|^$' "$work/zip/README.txt"; then
  echo "README.txt has a line that does not end in CR LF"
  exit 1
fi
sed 's/$/\r/' README.md | cmp - "$work/zip/README.txt" ||
  { echo "README.txt is not README.md with CR LF line ends"; exit 1; }
cmp examples/windows/marlowen.cmd "$work/zip/marlowen.cmd" ||
  { echo "marlowen.cmd is not examples/windows/marlowen.cmd"; exit 1; }
# A stripped marlowen.exe that needs no DLL beside it: it imports only DLLs that come with
# Windows.
exe=$work/zip/marlowen.exe
objdump=x86_64-w64-mingw32-objdump
if "$objdump" -h "$exe" | grep -q '\.debug_'; then
  echo "marlowen.exe is not stripped"
  exit 1
fi
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
  tr '[:upper:]' '[:lower:]' | sort -u)
[ -n "$dlls" ] || { echo "no DLL imports found in marlowen.exe"; exit 1; }
for dll in $dlls; do
  case $dll in
    kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ntdll.dll) ;;
    *) echo "marlowen.exe imports $dll, which does not come with Windows"; exit 1 ;;
  esac
done
echo "zip: $(basename "$zip"), $(stat -c %s "$exe") bytes marlowen.exe, imports ${dlls//$'\n'/ }"

# The unpacked program on a copy of the example, named by its DOS path (Wine's Z: is /); the
# POSIX build on another copy at the same place, with the same command line. Wine joins its
# arguments with one space and quotes only those that hold one, so the tail, given word by
# word, arrives exactly as typed.
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
run=$work/run
case $run in
  *[[:space:]]*) echo "windows.sh: the temporary folder $run holds a space; set TMPDIR"; exit 1 ;;
esac
tail_dos="Z:${run//\//\\}\\mail/..\\queue/File Robot/.TIC/1"
read -r -a tail_words <<<"$tail_dos"
fresh_copy() {
  rm -rf "$run"
  mkdir -p "$run/queue"
  cp -R examples/mail examples/files "$run/"
}
fresh_copy
status=0
build/marlowen "$tail_dos" >"$work/posix-console" || status=$?
[ $status -eq 0 ] ||
  { echo "build/marlowen: exit status $status"; cat "$work/posix-console"; exit 1; }
mv "$run" "$work/posix"
fresh_copy
status=0
(cd "$work/zip" && /usr/lib/wine/wine64 marlowen.exe "${tail_words[@]}" </dev/null) \
  >"$work/windows-console" || status=$?
[ $status -eq 0 ] ||
  { echo "marlowen.exe under Wine: exit status $status"; cat "$work/windows-console"; exit 1; }
grep -qx $'Finished!\r' "$work/windows-console" ||
  { echo "no Finished! from marlowen.exe:"; cat "$work/windows-console"; exit 1; }
entries=$(cd "$run/queue" && printf '%s ' *)
[ "$entries" != '* ' ] || { echo "marlowen.exe wrote no queue entry"; exit 1; }
diff -r "$work/posix" "$run" ||
  { echo "marlowen.exe left the example otherwise than build/marlowen"; exit 1; }
# The same conversion lines on the console, each naming the message by its DOS path; Wine lists
# a folder sorted by name, not in the Linux directory's order, so the order may differ.
conversions() { tr -d '\r' <"$1" | grep -e '-->' | sort; }
cmp <(conversions "$work/windows-console") <(conversions "$work/posix-console") || {
  echo "marlowen.exe's conversion lines differ from build/marlowen's:"
  cat "$work/windows-console"
  exit 1
}
echo "marlowen.exe from the zip wrote the queue entries ${entries}exactly as build/marlowen does"
echo "== the Windows zip: $((SECONDS - started)) s"
