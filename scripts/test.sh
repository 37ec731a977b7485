#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

source scripts/xvfb.sh
startXvfb
trap stopXvfb EXIT

cd build
ctest --output-on-failure --timeout 600 -j 2 "$@"
