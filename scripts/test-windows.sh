#!/usr/bin/env bash
# Cross-builds Ratemill for 64-bit Windows with mingw-w64 and runs its tests
# under Wine, in a Wine prefix of its own inside the build folder:
#  1. the toolkit-free core and its tests, without Qt (in the build folder);
#  2. the program with its windows against Qt built for mingw-w64, and the
#     window tests on Qt's offscreen platform (in <build folder>/gui), then
#     the portable ZIP of the program (in <build folder>/gui);
#  3. the installer (in <build folder>/gui), installed silently, the
#     installed program run, and uninstalled silently.
# libsndfile is cross-built first (0.), once per version.
# Usage: bash scripts/test-windows.sh [build folder]
# RATEMILL_QT6_MINGW names the Qt archive (qt6-win64.tar.xz); without it the
# script looks in ../shared/qt6-mingw beside the repository, then in
# /work/shared/qt6-mingw. RATEMILL_WINDOWS_CORE_ONLY=1 stops after step 1.
set -euo pipefail

cd "$(dirname "$0")/.."
top=$(pwd)
build=${1:-build-windows}

# Only what is missing is installed.
needed=(g++-mingw-w64-x86-64-posix wine wine64 cmake ninja-build googletest libcli11-dev nlohmann-json3-dev dpkg-dev pkg-config)
if [[ ${RATEMILL_WINDOWS_CORE_ONLY:-0} != 1 ]]; then
  # The host's moc, rcc and uic of the same Qt version; fonts for the window
  # tests; unpacking the archive.
  needed+=(qt6-base-dev-tools fonts-dejavu-core xz-utils)
  # The icon of the program and the installer; the installer; the test WAV.
  needed+=(icoutils nsis python3)
fi
missing=()
for package in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

mkdir -p "$build"
build=$(realpath "$build")
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no installer dialogs for .NET or Gecko
mkdir -p "$WINEPREFIX"

# One server for every test start: without it each start pays for a new one.
# It is started before anything else of Wine, which would start a short-lived
# one of its own.
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot --init >/dev/null 2>&1 || true

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# 0. libsndfile for Windows, cross-built from Debian's source package of the
# version the native build links, static and without the external codecs.
# It is installed into a prefix in the build folder and rebuilt only when
# that version changes; CMake finds it through pkg-config as on Linux.
sndfile_version=$(dpkg-query -W -f='${source:Version}' libsndfile1-dev 2>/dev/null ||
  apt-cache policy libsndfile1-dev | awk '/Candidate:/ {print $2}')
sndfile=$build/sndfile-mingw
sndfile_stamp=$sndfile/version
if [[ ! -f $sndfile_stamp || $(cat "$sndfile_stamp") != "$sndfile_version" ]]; then
  # Debian's source packages need a deb-src entry; one is added for the
  # suites of the binary entries when none exists.
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    for list in /etc/apt/sources.list.d/*.sources; do
      [[ -f $list ]] || continue
      sed -E 's/^Types:[[:space:]]*deb$/Types: deb-src/' "$list" |
        $sudo tee "/etc/apt/sources.list.d/src-$(basename "$list")" >/dev/null
    done
    if [[ -f /etc/apt/sources.list ]]; then
      sed -nE 's/^deb (.*)$/deb-src \1/p' /etc/apt/sources.list |
        $sudo tee /etc/apt/sources.list.d/src-sources.list >/dev/null
    fi
    $sudo apt-get update
  fi
  sources=$build/sndfile-source
  rm -rf "$sources" "$sndfile"
  mkdir -p "$sources"
  (cd "$sources" && apt-get source --only-source "libsndfile=$sndfile_version")
  source_dir=$(find "$sources" -mindepth 1 -maxdepth 1 -type d -name 'libsndfile-*' | head -n1)
  cmake -S "$source_dir" -B "$sources/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sndfile" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DINSTALL_PKGCONFIG_MODULE=ON "${launcher[@]}"
  nice cmake --build "$sources/build"
  cmake --install "$sources/build"
  echo "$sndfile_version" > "$sndfile_stamp"
  rm -rf "$sources"
fi
# Only the cross-built libraries are seen by pkg-config, never the host's;
# the toolchain file lets CMake take libraries from this prefix.
export PKG_CONFIG_LIBDIR=$sndfile/lib/pkgconfig
export PKG_CONFIG_PATH=
export RATEMILL_MINGW_PREFIXES=$sndfile

# 1. The core.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DRATEMILL_CORE_ONLY=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
nice cmake --build "$build"
# Under Wine a process test fails now and then with nothing wrong in the
# program (a child that exits 1, or is not stopped, while the machine is
# loaded; the same test passes when run again). A failing test is run once
# more: a real fault fails both times.
(cd "$build" && ctest -j2 --output-on-failure --repeat until-pass:2)

[[ ${RATEMILL_WINDOWS_CORE_ONLY:-0} == 1 ]] && exit 0

# 2. The windows. Qt is unpacked once; a changed archive is unpacked anew.
archive=${RATEMILL_QT6_MINGW:-}
if [[ -z $archive ]]; then
  for candidate in "$top/../shared/qt6-mingw/qt6-win64.tar.xz" /work/shared/qt6-mingw/qt6-win64.tar.xz; do
    if [[ -f $candidate ]]; then
      archive=$candidate
      break
    fi
  done
fi
if [[ -z $archive || ! -f $archive ]]; then
  echo "No Qt for mingw-w64 found: set RATEMILL_QT6_MINGW to qt6-win64.tar.xz" >&2
  exit 1
fi
qt=$build/qt6-win64
stamp=$build/qt6-win64.sha256
sum=$(sha256sum "$archive" | cut -d' ' -f1)
if [[ ! -d $qt || ! -f $stamp || $(cat "$stamp") != "$sum" ]]; then
  rm -rf "$qt" "$stamp"
  tar -xJf "$archive" -C "$build"
  [[ -d $qt/lib/cmake/Qt6 ]] || { echo "$archive holds no qt6-win64/lib/cmake/Qt6" >&2; exit 1; }
  echo "$sum" > "$stamp"
fi

gui=$build/gui
cmake -S . -B "$gui" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-qt.cmake -DRATEMILL_QT6_MINGW_PREFIX="$qt" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRATEMILL_BUILD_BENCHMARKS=OFF "${launcher[@]}"
# The core's tests ran above; here only the programs and the window tests.
nice cmake --build "$gui" --target ratemill ratemill-cli ratemill_gui_tests
(cd "$gui" && ctest -j2 -L gui --output-on-failure --repeat until-pass:2)

# The portable archive of the program.
(cd "$gui" && cpack -G ZIP)

# 3. The installer, from the files of the archive; then, under Wine, a silent
# installation per machine, the installed program with the test converter in
# the user's data folder, and a silent uninstallation.
stage=$gui/installer-files
rm -rf "$stage"
cmake --install "$gui" --component portable --prefix "$stage" --strip >/dev/null
# The uninstaller removes exactly the files installed, folders last.
uninstall_list=$gui/installer-uninstall.nsh
(
  cd "$stage"
  find . -type f | sort | sed -e 's|^\./||' -e 's|/|\\|g' -e 's|^\(.*\)$|Delete "$INSTDIR\\\1"|'
  find . -mindepth 1 -type d | sort -r | sed -e 's|^\./||' -e 's|/|\\|g' -e 's|^\(.*\)$|RMDir "$INSTDIR\\\1"|'
) > "$uninstall_list"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=\([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$gui/CMakeCache.txt")
installer=$gui/Ratemill-Setup-$version.exe
icon=()
[[ -f $gui/ratemill.ico ]] && icon=("-DICON=$gui/ratemill.ico")
makensis -V2 "-DSTAGE=$stage" "-DOUTFILE=$installer" "-DUNINSTALL=$uninstall_list" "${icon[@]}" "$gui/ratemill.nsi"
echo "Installer: $installer"

unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
fail() { echo "Installation check: $*" >&2; exit 1; }
appdata=$(unix_path "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")
program_files=$(unix_path "$(wine cmd /c 'echo %ProgramW6432%' 2>/dev/null | tr -d '\r')")
start_menu=$(unix_path "$(wine cmd /c 'echo %ProgramData%' 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
installed=$program_files/Ratemill
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ratemill'
[[ -n $appdata && -n $program_files ]] || fail "Wine names no APPDATA or Program Files folder"
rm -rf "$installed" "$appdata/Ratemill"

wine "$installer" /S /AllUsers
for file in ratemill.exe installed.txt Uninstall.exe languages/language.en.ini; do
  [[ -f $installed/$file ]] || fail "$installed/$file is missing"
done
[[ -f $start_menu/Ratemill.lnk ]] || fail "no Start menu entry"
wine reg query "$uninstall_key" /v UninstallString | grep -q 'Uninstall.exe' || fail "no uninstall entry"

# The converter goes into the user's data folder; the program finds it there
# and converts a file whose name the system's code page does not hold.
mkdir -p "$appdata/Ratemill"
cp "$build/ratemill_test_converter.exe" "$appdata/Ratemill/ssrc.exe"
check=$build/installation-check
rm -rf "$check"
mkdir -p "$check"
source_wav=$check/$(printf '\xe6\x97\xa5\xe6\x9c\xac take.wav')
python3 - "$source_wav" <<'PYTHON'
import sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100); w.writeframes(b"\0" * 4 * 10000)
PYTHON
wine "$build/ratemill_installed_run.exe" 'C:\Program Files\Ratemill' "$(winepath -w "$source_wav" | tr -d '\r')" |
  tee "$check/run.txt"
grep -q '^portable: no' "$check/run.txt" || fail "the installed program would keep its files beside itself"
grep -qi '^converter: C:\\users\\.*\\Ratemill\\ssrc.exe' "$check/run.txt" || fail "converter not found in APPDATA"
[[ -f $check/$(printf '\xe6\x97\xa5\xe6\x9c\xac take_48-24.wav') ]] || fail "no output written"

# The program itself starts (on the offscreen platform), keeps its files in
# the data folder and nothing beside itself; it is ended after a while. The
# offscreen platform plugin comes from the build folder, not the installation.
QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$(winepath -w "$gui" | tr -d '\r')" timeout 40 wine "$installed/ratemill.exe" || true
[[ -d $appdata/Ratemill/log ]] || fail "the program did not start with its data folder in APPDATA"
[[ ! -e $installed/log && ! -e $installed/Ratemill.ini ]] || fail "the program wrote into its own folder"
echo "[Einstellungen]" > "$appdata/Ratemill/Ratemill.ini"

# The uninstaller runs from a copy of itself and returns at once; it is done
# when its own file is gone.
wine "$installed/Uninstall.exe" /S /AllUsers
for _ in $(seq 60); do
  [[ -e $installed/Uninstall.exe ]] || break
  sleep 1
done
[[ ! -e $installed ]] || fail "files left behind: $(find "$installed" | head)"
[[ ! -e $start_menu/Ratemill.lnk ]] || fail "Start menu entry left behind"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "uninstall entry left behind"
[[ -f $appdata/Ratemill/Ratemill.ini && -f $appdata/Ratemill/ssrc.exe ]] || fail "the user's files were removed"
echo "Installation check passed"
