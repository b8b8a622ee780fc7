#!/bin/sh
# Installs every Debian package the project needs to build, test and benchmark.
# Idempotent: when everything is present it only runs dpkg-query and returns.
set -eu

PACKAGES="
build-essential cmake ninja-build clang-14 libclang-rt-14-dev clang-format
libgtest-dev googletest
zip unzip 7zip libarchive-tools python3
zlib1g-dev libdeflate-dev
qt6-base-dev qt6-base-dev-tools libgl-dev
libxmp-dev libsdl2-dev
xvfb xdotool x11-apps imagemagick fonts-unifont fonts-dejavu-core
hyperfine
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

echo "install-deps: installing$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
# shellcheck disable=SC2086
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $missing
