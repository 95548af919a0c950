#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Ratemill
# need, and only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++           # toolchain
  qt6-base-dev                    # Qt 6 Widgets (and its platform plugins)
  libsndfile1-dev pkg-config      # reading and decoding WAV, RF64 and Wave64 sources
  libgtest-dev libgmock-dev       # unit tests
  libbenchmark-dev                # benchmarks
  libcli11-dev nlohmann-json3-dev # the command line's options and the run reports (header-only)
  sox                             # the default converter wrapper in tools/
  parallel                        # the parallel-jobs benchmark's yardstick, the cluster test
  clang libclang-rt-14-dev        # the fuzz target of the WAV chunk reader
  fonts-dejavu-core               # a font for the windows, also offscreen
  clang-format clang-tidy         # the layout check and the lint script
  qt6-translations-l10n           # the toolkit's own texts in German
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
