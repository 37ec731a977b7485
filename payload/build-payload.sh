#!/usr/bin/env bash
# Builds the payload archive: the product's content (generated stand-ins, or a real product's
# folder) plus installScript.sh, packed by Info-ZIP zip in the archive order the installer uses.
# Usage: build-payload.sh <generator> <content folder or ""> <install script> <stage folder> <output zip>
set -euo pipefail

generator=$1
contentDir=$2
script=$3
stage=$4
output=$5

# Every stand-in and the script carry this time, so that building twice gives the same bytes.
fixedTime=@1557835200

rm -rf "$stage"
mkdir -p "$stage"
list="$stage.list"

if [ -n "$contentDir" ]; then
    missing=()
    for name in libipp_tqx.dylib Tobri.app data/presets data/mesh data/tutorials; do
        [ -e "$contentDir/$name" ] || missing+=("$name")
    done

    if [ "${#missing[@]}" -gt 0 ]; then
        echo "error: the content folder '$contentDir' lacks: ${missing[*]}" >&2
        exit 1
    fi

    cp -a "$contentDir/." "$stage/"
    rm -f "$stage/installScript.sh"

    # Top-level entries in the installer's order, each followed by what it holds.
    : > "$list"
    for top in libipp_tqx.dylib Tobri.app Tobri.component Tobri.vst installScript.sh data; do
        if [ "$top" = installScript.sh ]; then
            echo "$top" >> "$list"
        elif [ -e "$stage/$top" ]; then
            (cd "$stage" && find "$top" | LC_ALL=C sort) >> "$list"
        fi
    done
else
    "$generator" "$stage" > "$list"
fi

cp "$script" "$stage/installScript.sh"
chmod 0644 "$stage/installScript.sh"
touch -d "$fixedTime" "$stage/installScript.sh"

rm -f "$output.tmp"
# Mesh files are compressed already: they are stored, as in the product's own archive. Links
# are stored as links (-y), as a bundle's framework needs them.
(cd "$stage" && TZ=UTC zip -q -y -n .msh "$output.tmp" -@ < "$list")
mv -f "$output.tmp" "$output"
