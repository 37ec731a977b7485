#!/usr/bin/env bash
# A real product's size: builds the installer with a generated payload of the product's layout
# (mostly stored mesh data, some deflated presets) of the given size, through TOBRI_CONTENT_DIR,
# in a build folder of its own (build-bench-<size>g), and prints:
#   - what packing, embedding (assembling the .incbin source) and linking cost, and the size of
#     the executable;
#   - the verified unpack beside bsdtar and the single-core floor (bench_unpack);
#   - one full installation beside bsdtar plus the same script by hand, with the installer's
#     peak resident memory (bench/install.sh);
#   - a cancel during the unpack: the progress window goes, and no file of the work folder is
#     shorter than the archive says.
# Usage: bench/large.sh [gigabytes, default 1] (as root; needs several times the size on disk)
set -euo pipefail
cd "$(dirname "$0")/.."
gigabytes=${1:-1}
dir="build-bench-${gigabytes}g"
content="$PWD/$dir/content"

scripts/install-deps.sh
scripts/build.sh > /dev/null

#------------------------------------------------------------------------------
if [ ! -e "$content/.complete" ]; then
    echo "== Generating ${gigabytes} GB of content"
    rm -rf "$content"
    mkdir -p "$content"
    (
        cd "$content"
        for bundle in Tobri.app Tobri.component Tobri.vst; do
            mkdir -p "$bundle/Contents/MacOS" "$bundle/Contents/Resources"
            printf '<plist/>\n' > "$bundle/Contents/Info.plist"
            printf 'BNDL????' > "$bundle/Contents/PkgInfo"
            head -c 8000000 /dev/urandom > "$bundle/Contents/MacOS/Tobri"
            chmod 0755 "$bundle/Contents/MacOS/Tobri"
        done
        head -c 12000000 /dev/urandom > libipp_tqx.dylib

        # A tenth as presets (text, deflated), the rest as mesh files of 48 MB (stored).
        mkdir -p data/presets data/tutorials
        total=$((gigabytes * 1000000000))
        presets=$((total / 10 / 2000000))
        for i in $(seq 1 "$presets"); do
            head -c 1500000 /dev/urandom | base64 > "data/presets/Preset_$i.tqx"
        done
        meshes=$(((total - presets * 2000000) / 48000000))
        for i in $(seq 1 "$meshes"); do
            kind="data/mesh/Kind $((i % 6))"
            mkdir -p "$kind"
            head -c 48000000 /dev/urandom > "$kind/m$i.msh"
        done
        printf 'Getting started\n' > "data/tutorials/01 Getting Started.txt"
    )
    touch "$content/.complete"
fi

echo "== Building with $(du -sh --exclude=.complete "$content" | cut -f 1) of content"
mkdir -p "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOBRI_BUILD_TESTS=OFF \
    -DTOBRI_CONTENT_DIR="$content" > "$dir/configure.log"
/usr/bin/time -f "  packing the archive: %e s, peak memory %M KB" cmake --build "$dir" --target tobri_payload_zip > /dev/null
cmake --build "$dir" > /dev/null

/usr/bin/time -f "  embedding (assembling the .incbin source): %e s, peak memory %M KB" \
    gcc -c "$dir/generated/ZipDataDemo_data_zip.S" -o "$dir/embed-bench.o"
rm -f "$dir/embed-bench.o" "$dir/TobriDemoInstaller"
/usr/bin/time -f "  linking the installer: %e s, peak memory %M KB" cmake --build "$dir" --target TobriDemoInstaller > /dev/null
printf '  archive %.1f MB, executable %.1f MB\n' \
    "$(echo "$(stat -c %s "$dir/payload/data.zip") / 1000000" | bc -l)" \
    "$(echo "$(stat -c %s "$dir/TobriDemoInstaller") / 1000000" | bc -l)"

#------------------------------------------------------------------------------
echo "== Unpacking"
build/bench/bench_unpack "$dir/payload/data.zip"

# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
startXvfb
trap stopXvfb EXIT

echo "== One full installation"
bash bench/install.sh "$dir/TobriDemoInstaller" "$dir/payload/data.zip"

echo "== A cancel during the unpack"
bash bench/cancel.sh "$dir/TobriDemoInstaller" "$dir/payload/data.zip"
