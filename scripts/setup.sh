#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with, when one is missing.
# Quick when everything is there: it only asks dpkg, and runs apt-get only for what is absent.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libpoco-dev zlib1g-dev
  libprotobuf-dev protobuf-compiler python3-protobuf
  libpugixml-dev
  qtbase5-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-utils unzip
  clang libclang-rt-14-dev
  python3-crcmod
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
