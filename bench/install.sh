#!/usr/bin/env bash
# One installation by the real installer under Xvfb, timed from the click on "Accept and install"
# to the report, beside the fastest peer doing the same work by hand: bsdtar, then the same script
# with the same arguments. Also the installer's resident memory before the click and its peak.
# As root, in a private mount namespace (the library goes to a tmpfs over /usr/local/lib).
set -euo pipefail
installer=$(readlink -f "$1")
archive=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=tests/gui/common.sh
source "$here/../tests/gui/common.sh"
enterPrivateNamespace "$@"

T=$(mktemp -d /tmp/tobri-bench.XXXXXX)
trap 'rm -rf "$T"' EXIT
now() { date +%s.%N; }
kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }

#------------------------------------------------------------------------------
export HOME="$T/installer-home"
mkdir -p "$HOME/.config/Preferences"
cat > "$HOME/.config/Preferences/com.marquentaudio.Tobri.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<TobriProperties InstallDir="$T/installer/Applications/" PluginInstallDir="$T/installer/Components/"
                 PluginTypeA="AU" PluginInstallDir2="$T/installer/VST/" PluginTypeB="VST"/>
XML

"$installer" &
pid=$!
window=$(waitForWindow "$title") || fail "no window"
sleep 1
rssBefore=$(kb "$pid" VmRSS)

# The pointer goes to the button first, so that the time starts with the click itself. What the
# run before left to write back is written first, so that neither side pays for the other.
sync
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 461)) $((Y + 666)) sleep 0.3
start=$(now)
xdotool click 1
while [ -z "$(xdotool search --onlyvisible --name '^Installation Complete$' 2>/dev/null)" ]; do sleep 0.02; done
installerTime=$(echo "$(now) - $start" | bc)
peak=$(kb "$pid" VmHWM)
pressKey "$(xdotool search --onlyvisible --name '^Installation Complete$' | head -n 1)" Return
wait "$pid" || true

#------------------------------------------------------------------------------
export HOME="$T/peer-home"
work="$HOME/.cache/peer"
docs="$HOME/Documents/Marquent Audio/Tobri/"
mkdir -p "$work" "$T/peer/Components" "$T/peer/VST" "$HOME/.config/Preferences"
printf '<TobriProperties/>' > "$T/settings.xml"

sync
start=$(now)
bsdtar -xf "$archive" -C "$work"
chmod 0755 "$work/installScript.sh"
cp "$T/settings.xml" "$work/com.marquentaudio.Tobri.xml"
"$work/installScript.sh" "$docs" \
    "$work/Tobri.component|$work/Tobri.vst" "$T/peer/Components/Tobri.component|$T/peer/VST/Tobri.vst" \
    "$work/Tobri.app" "$T/peer/Applications/Tobri.app" "$work/libipp_tqx.dylib" /usr/local/lib/libipp_tqx.dylib \
    "$work/com.marquentaudio.Tobri.xml" "$HOME/.config/Preferences/com.marquentaudio.Tobri.xml" \
    "$work/data/presets" "${docs}presets" "$work/data/mesh" "${docs}mesh" "$work/data/tutorials" "${docs}tutorials" \
    root "$work"
rm -rf "$work"
peerTime=$(echo "$(now) - $start" | bc)

printf '  installer, click to report        %6.2f s\n' "$installerTime"
printf '  peer: bsdtar + the same script    %6.2f s\n' "$peerTime"
printf '  difference                        %6.2f s (goal: at most one 0.40 s poll)\n' "$(echo "$installerTime - $peerTime" | bc)"
printf '  resident memory before the click  %6.1f MB\n' "$(echo "$rssBefore / 1024" | bc -l)"
printf '  peak resident memory              %6.1f MB (%.1f MB above; goal: at most 64)\n' \
    "$(echo "$peak / 1024" | bc -l)" "$(echo "($peak - $rssBefore) / 1024" | bc -l)"
