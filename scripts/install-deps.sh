#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing the installer needs (as root).
set -euo pipefail

packages=(
    juce-modules-source cmake ninja-build g++ pkg-config zlib1g-dev libdeflate-dev libssl-dev libgtest-dev
    zip unzip rsync shellcheck libarchive-tools
    xvfb xauth xdotool x11-utils x11-apps imagemagick fonts-dejavu-core
    time util-linux procps bc
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
