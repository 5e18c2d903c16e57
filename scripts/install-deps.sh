#!/usr/bin/env bash
# Installs the Debian packages that building and testing the library need, only those missing.
# Usage: scripts/install-deps.sh [build|test]   (default: test, which includes build)
set -euo pipefail

what="${1:-test}"

build_pkgs=(
  build-essential cmake ninja-build pkg-config ccache
  libssl-dev libqpdf-dev zlib1g-dev libpugixml-dev libjsoncpp-dev libboost-regex-dev
  libcurl4-openssl-dev libgif-dev libp11-dev libgtk-3-dev
  qpdf poppler-utils openssl mupdf-tools
)
test_pkgs=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev
  softhsm2 libqrencode-dev libzbar-dev zbar-tools libjpeg-turbo-progs clang mupdf-tools tzdata locales xxd
  xvfb libxtst-dev libx11-dev fonts-wqy-zenhei
)

pkgs=("${build_pkgs[@]}")
if [ "$what" = "test" ]; then
  pkgs+=("${test_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
