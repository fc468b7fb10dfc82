#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing ROVEXSet need.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev libinih-dev libsimpleini-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev qt6-translations-l10n
    mingw-w64 wine wine64 xvfb xauth
    fonts-wqy-microhei imagemagick zip unzip file
    nlohmann-json3-dev libcli11-dev libdtl-dev crudini lintian dpkg-dev fakeroot pandoc
    libxcb1-dev libxcb-damage0-dev openbox dbus-daemon clang-format ansible-core
)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
