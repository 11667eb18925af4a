#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: quiet when everything is present; runs `apt-get update` only when
# something is missing. Uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-image-dev libgles-dev libegl-dev libgl1-mesa-dri
  libglm-dev libchipmunk-dev
  libfreetype-dev libfontconfig-dev
  libopenal-dev libvorbis-dev
  libcurl4-openssl-dev rapidjson-dev libpugixml-dev
  librsvg2-dev libcairo2-dev
  fonts-comfortaa fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-tidy
  python3 valgrind
  default-jdk-headless
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
