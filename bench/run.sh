#!/usr/bin/env bash
# Builds and runs the benchmarks. Each prints its figures beside a peer measured in the same run.
#   bench/run.sh            all of them
#   bench/run.sh unpack     unpacking the payload, and the cost of embedding it
#   bench/run.sh install    one full installation driven as a user would, beside the same work by hand
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}

scripts/install-deps.sh
scripts/build.sh > /dev/null

if [ "$which" = all ] || [ "$which" = unpack ]; then
    echo "== Unpacking the payload"
    build/bench/bench_unpack

    echo "== Embedding the payload (assembling its .incbin source)"
    /usr/bin/time -f "  %e s, peak memory %M KB (goal: under 2 s)" \
        gcc -c build/generated/ZipDataDemo_data_zip.S -o /tmp/tobri-embed-bench.o
    rm -f /tmp/tobri-embed-bench.o
fi

if [ "$which" = all ] || [ "$which" = install ]; then
    echo "== One full installation"
    # shellcheck source=scripts/xvfb.sh
    source scripts/xvfb.sh
    startXvfb
    trap stopXvfb EXIT
    bash bench/install.sh build/TobriDemoInstaller build/payload/data.zip
fi
