#!/usr/bin/env bash
# A cancel during the unpack of a large payload: the progress window goes at once, no script
# starts, and every file left in the work folder is whole (as long as the archive says).
# As root, in a private mount namespace. Usage: bench/cancel.sh <installer> <its payload archive>
set -euo pipefail
installer=$(readlink -f "$1")
archive=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=tests/gui/common.sh
source "$here/../tests/gui/common.sh"
enterPrivateNamespace "$@"

T=$(mktemp -d /tmp/tobri-cancel.XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2> /dev/null; rm -rf "$T"' EXIT
export HOME="$T/home"
mkdir -p "$HOME/.config/Preferences"
writeDocument "$HOME/.config/Preferences/com.marquentaudio.Tobri.xml" InstallDir "$T/Applications/" \
    PluginInstallDir "$T/Components/" PluginTypeA AU
work="$HOME/.cache/$(basename "$installer")"

"$installer" &
pid=$!
window=$(waitForWindow "$title") || fail "no window"
sleep 1
clickInstall
progress=$(waitForWindow "Installation Progress" 20) || fail "no progress window"
sleep 0.5
start=$(date +%s.%N)
pressKey "$progress" Escape
while [ "$(countWindows "Installation Progress")" != 0 ]; do sleep 0.05; done
printf '  the progress window went %.2f s after the cancel\n' "$(echo "$(date +%s.%N) - $start - 0.4" | bc)"
kill -0 "$pid" || fail "the installer quit"
[ ! -e "$work/install.txt" ] || fail "the script started"

python3 - "$archive" "$work" <<'PY'
import os, sys, zipfile
sizes = {i.filename: i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()}
work = sys.argv[2]
whole = short = 0
for folder, _, files in os.walk(work):
    for name in files:
        path = os.path.join(folder, name)
        relative = os.path.relpath(path, work)
        if relative in sizes and not os.path.islink(path):
            if os.path.getsize(path) == sizes[relative]:
                whole += 1
            else:
                short += 1
                print("  a short file:", relative)
print(f"  {whole} whole files of {len(sizes)} entries were left, {short} short ones")
sys.exit(1 if short else 0)
PY
