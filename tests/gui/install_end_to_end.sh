#!/usr/bin/env bash
# The real installer, driven as a user would: a full installation, a second one with a VST3 row,
# a folder that cannot be created, and a cancelled run followed by a good one.
#
# Runs as root inside a private mount namespace, with a tmpfs over /usr/local/lib, so that the
# library it installs touches nothing of this machine's; everything else goes below a temporary
# folder that the seeded properties file points at.
set -euo pipefail
installer=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" != 0 ]; then
    echo "skipped: needs root for the private mount namespace"
    exit 77
fi

# shellcheck source=tests/gui/common.sh
source "$here/common.sh"
enterPrivateNamespace "$@"

T=$(mktemp -d "/tmp/tobri e2e.XXXXXX")
export HOME="$T/home"
mkdir -p "$HOME/.config/Preferences"
prefs="$HOME/.config/Preferences/com.marquentaudio.Tobri.xml"
work="$HOME/.cache/TobriDemoInstaller"
docs="$HOME/Documents/Marquent Audio/Tobri/"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; umount -l "$T/tiny" 2>/dev/null || true; rm -rf "$T"' EXIT

startInstaller()
{
    "$installer" &
    pid=$!
    window=$(waitForWindow "$title") || fail "the window did not appear"
    sleep 1
}

#------------------------------------------------------------------------------
# 1. A full installation.
writeDocument "$prefs" InstallDir "$T/Applications/" \
    PluginInstallDir "$T/Plug-Ins/Components/" PluginTypeA AU \
    PluginInstallDir2 "$T/Plug-Ins/VST/" PluginTypeB VST

startInstaller
clickInstall
finishWithReport

for path in "$T/Plug-Ins/Components/Tobri.component/Contents/MacOS/Tobri" "$T/Plug-Ins/VST/Tobri.vst/Contents/MacOS/Tobri" \
            "$T/Applications/Tobri.app/Contents/MacOS/Tobri" /usr/local/lib/libipp_tqx.dylib \
            "$docs/presets/Bell_001.tqx" "$docs/mesh/Plates/Thin Plates/m01.msh" "$docs/tutorials/01 Getting Started.txt"; do
    [ -f "$path" ] || fail "missing after the installation: $path"
done
[ -x "$T/Applications/Tobri.app/Contents/MacOS/Tobri" ] || fail "the application is not executable"
[ -d "$docs/presets/user" ] || fail "no presets/user folder"
[ ! -e "$work" ] || fail "the private folder stayed after a clean installation"

writeDocument "$T/expected.xml" InstallDir "$T/Applications/" \
    PluginInstallDir "$T/Plug-Ins/Components/" PluginTypeA AU \
    PluginInstallDir2 "$T/Plug-Ins/VST/" PluginTypeB VST ContentDir "$docs"
cmp "$prefs" "$T/expected.xml" || fail "the properties file's bytes differ"

#------------------------------------------------------------------------------
# 2. A VST3 row: the payload has no such bundle; the script says so and the folder stays.
writeDocument "$prefs" InstallDir "$T/Applications/" \
    PluginInstallDir "$T/Plug-Ins/Components/" PluginTypeA AU \
    PluginInstallDir2 "$T/Plug-Ins/VST/" PluginTypeB VST3

startInstaller
clickInstall
finishWithReport
grep -qF "Plugin file \"$work/Tobri.vst3\" does not exist!" "$work/errorFile.txt" || fail "no VST3 error line"
[ -f "$work/install.txt" ] || fail "the log went with the folder"
rm -rf "$work"

#------------------------------------------------------------------------------
# 3. Folders the check refuses: one warning box, nothing installed, the page stays.
expectRefused()
{
    local boxTitle=$1 created=$2
    shift 2
    writeDocument "$prefs" "$@"
    startInstaller
    clickInstall
    box=$(waitForWindow "$boxTitle" 20) || fail "no warning box \"$boxTitle\""
    pressKey "$box" Return
    sleep 1
    if [ -e "$work" ] || [ -e "$docs" ] || [ -e "$created" ]; then fail "something was installed after \"$boxTitle\""; fi
    kill -0 "$pid" || fail "the installer quit after the warning"
    kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
}

touch "$T/not-a-folder"
rm -rf "$docs"
expectRefused "Could not create standalone install directory" "$T/not-a-folder/Applications" \
    InstallDir "$T/not-a-folder/Applications/" PluginInstallDir "$T/Plug-Ins/Components/"

# A relative folder would install relative to wherever the script happens to run.
expectRefused "Could not create standalone install directory" "$PWD/relative-apps" \
    InstallDir "relative-apps/" PluginInstallDir "$T/Plug-Ins/Components/"

# A plug-in folder with "|" would shift the script's destinations.
expectRefused "Couldn't create plugin directory" "$T/a|b" InstallDir "$T/Applications/" PluginInstallDir "$T/a|b/"

# A plug-in folder on a file system without room for the bundle: refused before anything starts.
mkdir -p "$T/tiny"
mount -t tmpfs -o size=1m tmpfs "$T/tiny"
expectRefused "Not enough disk space" "$T/tiny/Components/Tobri.component" \
    InstallDir "$T/Applications/" PluginInstallDir "$T/tiny/Components/"
umount "$T/tiny"

#------------------------------------------------------------------------------
# 4. Cancelling the progress window returns to the page; a second try installs.
writeDocument "$prefs" InstallDir "$T/Applications/" PluginInstallDir "$T/Plug-Ins/Components/"
startInstaller
clickInstall
progress=$(waitForWindow "Installation Progress" 20) || fail "no progress window"
pressKey "$progress" Escape
sleep 1
[ "$(countWindows "Installation Complete")" = 0 ] || fail "a report after a cancel"
kill -0 "$pid" || fail "the installer quit after a cancel"

# A script that the cancelled run had started runs on, and "Accept and install" waits for it
# ("Installation still running"): let it finish before the second try.
for _ in $(seq 150); do pgrep -f "tobri-start.*/installScript.sh" > /dev/null || break; sleep 0.2; done
clickInstall
finishWithReport
[ -f "$docs/presets/Bell_001.tqx" ] || fail "the second try installed nothing"
echo "install end to end: ok"
