#!/usr/bin/env bash
# Builds and starts the installer. Without a display it runs under Xvfb, saves a screenshot of
# the window and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

executable="$PWD/build/TobriDemoInstaller"

if [ -n "${DISPLAY:-}" ]; then
    exec "$executable"
fi

source scripts/xvfb.sh
startXvfb

"$executable" &
installer=$!
trap 'kill "$installer" 2>/dev/null || true; stopXvfb' EXIT

if ! window=$(xdotool search --sync --name "Tobri demo - Installer" 2>/dev/null | head -n 1); then
    echo "The installer's window did not appear" >&2
    exit 1
fi

sleep 1
screenshot="$PWD/build/installer-screenshot.png"
import -window root "$screenshot"
echo "No display: the installer ran under Xvfb (window $window); its screenshot is $screenshot"
