#!/usr/bin/env bash
# Installs, from Debian's packages, what the project needs. Installs only
# what is missing; runs apt-get as root or through sudo.
#   scripts/setup.sh demo   what the example session needs: the compiler and
#                           the libraries of the plugin and lendwatch-sim
#   scripts/setup.sh [all]  everything to build and test: also the test and
#                           benchmark libraries, clang for the fuzzers, the
#                           Windows cross compiler and Wine, the locale
#                           sources the Wine tests make a locale from, and
#                           the curl command line, which the tests hold the
#                           admin tool's reading of proxy settings against
set -euo pipefail

profile=${1:-all}
packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libspdlog-dev libfmt-dev
  libcurl4-openssl-dev libssl-dev openssl libcpp-httplib-dev
  libcli11-dev libutfcpp-dev
)
case "${profile}" in
  demo) ;;
  all)
    packages+=(
      git python3
      googletest libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev llvm
      g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
      g++-mingw-w64-i686-posix binutils-mingw-w64-i686
      locales
      valgrind
      curl
    )
    ;;
  *)
    echo "setup.sh: unknown profile \"${profile}\"; the profiles are: demo, all" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
