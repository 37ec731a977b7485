#!/usr/bin/env bash
# The real installer run by a regular account, as a person would: defaults with no stored choices,
# the system's password prompt granted, refused and dismissed, a cancel while the prompt is up, a
# home folder mounted noexec, and a start through sudo.
#
# Everything happens inside a private mount namespace: the account exists only in a copy of
# /etc/passwd and /etc/group bound over the real ones, /usr/local/lib is a tmpfs, and a stand-in
# for pkexec (built here, setuid root) appears in /usr/bin through an overlay. All of it goes
# with the namespace and the temporary folder when the test ends.
set -euo pipefail
installer=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" != 0 ]; then
    echo "skipped: needs root for the private mount namespace and the test account"
    exit 77
fi

# shellcheck source=tests/gui/common.sh
source "$here/common.sh"
enterPrivateNamespace "$@"

T=$(mktemp -d /tmp/tobri-user.XXXXXX)
chmod 755 "$T"
pid=

# The setuid stand-in must never outlive the test: everything below $T goes, whatever happened.
cleanUp()
{
    set +e
    [ -n "$pid" ] && kill "$pid" 2> /dev/null && sleep 0.5
    unmountHome
    umount -l /usr/bin 2> /dev/null
    rm -rf "$T"
}
trap cleanUp EXIT

#------------------------------------------------------------------------------
# The account, the library folder and the elevation stand-in, for this namespace only.
account=tobri-e2e
uid=$(awk -F: 'BEGIN { id = 42000 } { used[$3] = 1 } END { while (used[id]) id++; print id }' /etc/passwd)
home="$T/home"
cp /etc/passwd "$T/passwd"
cp /etc/group "$T/group"
echo "$account:x:$uid:$uid:Tobri test:$home:/bin/bash" >> "$T/passwd"
echo "$account:x:$uid:" >> "$T/group"
mount --bind "$T/passwd" /etc/passwd
mount --bind "$T/group" /etc/group

mkdir "$T/bin-upper" "$T/bin-work"
mount -t overlay overlay -o "lowerdir=/usr/bin,upperdir=$T/bin-upper,workdir=$T/bin-work" /usr/bin
cc -O1 -Wall -DANSWER_FILE="\"$T/answer\"" -DCALLS_FILE="\"$T/calls\"" -o "$T/pkexec" "$here/pkexec_standin.c"
touch "$T/calls"
chmod 666 "$T/calls"

withPkexec()
{
    install -o root -g root -m 4755 "$T/pkexec" /usr/bin/pkexec
}

withoutPkexec()
{
    rm -f /usr/bin/pkexec
}

# The installer where the account can read it.
mkdir "$T/bin"
cp "$installer" "$T/bin/TobriDemoInstaller"
chmod 755 "$T/bin/TobriDemoInstaller"

work="$home/.cache/TobriDemoInstaller"
prefs="$home/.config/Preferences/com.marquentaudio.Tobri.xml"
docs="$home/Documents/Marquent Audio/Tobri"

# A fresh home with nothing installed; "noexec" mounts it that way.
unmountHome()
{
    local mountPoint
    # shellcheck disable=SC2013 # mount points here have no blanks
    for mountPoint in $(awk -v home="$home" '$5 == home || index($5, home "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r); do
        umount -l "$mountPoint" 2> /dev/null || true
    done
}

freshHome()
{
    unmountHome
    rm -rf "$home"
    mkdir "$home"

    if [ "${1:-}" = noexec ]; then
        mount -t tmpfs -o "noexec,mode=0755,uid=$uid,gid=$uid" tmpfs "$home"
    fi

    chown "$uid:$uid" "$home"
    rm -rf /usr/local/lib/*
}

answer()
{
    echo "$1 ${2:-0}" > "$T/answer"
}

calls()
{
    wc -l < "$T/calls"
}

startAsUser()
{
    setpriv --reuid="$uid" --regid="$uid" --init-groups \
        env -i HOME="$home" USER="$account" DISPLAY="$DISPLAY" JUCE_FONT_PATH="${JUCE_FONT_PATH:-}" PATH=/usr/bin:/bin \
        "$T/bin/TobriDemoInstaller" &
    pid=$!
    window=$(waitForWindow "$title") || fail "the window did not appear"
    sleep 1
}

# As sudo leaves it: root, with the user's id and name, and root's own home.
startThroughSudo()
{
    mkdir -p "$T/root-home"
    env -i HOME="$T/root-home" USER=root SUDO_UID="$uid" SUDO_GID="$uid" SUDO_USER="$account" \
        DISPLAY="$DISPLAY" JUCE_FONT_PATH="${JUCE_FONT_PATH:-}" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        "$T/bin/TobriDemoInstaller" &
    pid=$!
    window=$(waitForWindow "$title") || fail "the window did not appear"
    sleep 1
}

expectInstalled()
{
    local plugins=$1 applications=$2 path
    for path in "$plugins/Components/Tobri.component/Contents/MacOS/Tobri" "$plugins/VST/Tobri.vst/Contents/MacOS/Tobri" \
                "$applications/Tobri.app/Contents/MacOS/Tobri" /usr/local/lib/libipp_tqx.dylib \
                "$docs/presets/Bell_001.tqx" "$docs/tutorials/01 Getting Started.txt" "$prefs"; do
        [ -f "$path" ] || fail "missing after the installation: $path"
    done
    [ ! -e "$work" ] || fail "the work folder stayed: the report had errors ($(cat "$work/errorFile.txt" 2>/dev/null))"

    local foreign
    foreign=$(find "$home" ! -user "$uid" | head -n 5)
    [ -z "$foreign" ] || fail "files in the home that are not the account's: $foreign"
}

expectNothingInstalled()
{
    [ -z "$(ls -A /usr/local/lib)" ] || fail "the library was installed"
    [ ! -e "$docs/presets" ] || fail "the content was installed"
    [ ! -e "$work/install.txt" ] || fail "the script ran"
}

userPlugins="$home/Library/Audio/Plug-Ins"

#------------------------------------------------------------------------------
# 1. No stored choices: the per-user defaults install with one click and one granted prompt.
echo "case 1: No stored choices: the per-user defaults install with one click and one granted prompt."
withPkexec
freshHome
answer grant
startAsUser
clickInstall
finishWithReport
expectInstalled "$userPlugins" "$home/Applications"
[ "$(calls)" = 1 ] || fail "expected one prompt, got $(calls)"
grep -q "called by $uid: grant" "$T/calls" || fail "the prompt was not the account's"
[ "$(stat -c '%U %a' /usr/local/lib/libipp_tqx.dylib)" = "root 755" ] || fail "the library is not root's with mode 755"

#------------------------------------------------------------------------------
# 2. Refused and dismissed prompts: the report comes, nothing is installed, the folder stays.
echo "case 2: Refused and dismissed prompts: the report comes, nothing is installed, the folder stays."
for refusal in refuse dismiss; do
    freshHome
    answer "$refusal"
    startAsUser
    clickInstall
    finishWithReport
    expectNothingInstalled
    [ -d "$work" ] || fail "the work folder went after a $refusal"
done

#------------------------------------------------------------------------------
# 3. Cancel while a slow prompt is up: the page is back at once, no script starts, and a second
echo "case 3: Cancel while a slow prompt is up: the page is back at once, no script starts, and a second"
#    "Accept and install" installs.
freshHome
answer grant 6
before=$(calls)
startAsUser
clickInstall
progress=$(waitForWindow "Installation Progress" 20) || fail "no progress window"
for _ in $(seq 100); do [ "$(calls)" -gt "$before" ] && break; sleep 0.1; done
[ "$(calls)" -gt "$before" ] || fail "the prompt never came"
pressKey "$progress" Escape

# The job gives up within its 10 s cancel time-out only if the prompt's wait hangs.
for _ in $(seq 80); do [ "$(countWindows "Installation Progress")" = 0 ] && break; sleep 0.1; done
[ "$(countWindows "Installation Progress")" = 0 ] || fail "the progress window stayed after the cancel"
kill -0 "$pid" || fail "the installer quit after a cancel"
sleep 7
expectNothingInstalled

answer grant
clickInstall
finishWithReport
expectInstalled "$userPlugins" "$home/Applications"

#------------------------------------------------------------------------------
# 4. A home on a noexec mount: the script still runs.
echo "case 4: A home on a noexec mount: the script still runs."
freshHome noexec
answer grant
startAsUser
clickInstall
finishWithReport
expectInstalled "$userPlugins" "$home/Applications"
umount -l "$home"

#------------------------------------------------------------------------------
# 5. No pkexec: the report comes, nothing is installed.
echo "case 5: No pkexec: the report comes, nothing is installed."
withoutPkexec
freshHome
startAsUser
clickInstall
finishWithReport
expectNothingInstalled
withPkexec

#------------------------------------------------------------------------------
# 6. Folders the account cannot change: root installs there from its own checked copies.
echo "case 6: Folders the account cannot change: root installs there from its own checked copies."
freshHome
system="$T/system"
rm -rf "$system"
mkdir -p "$system/Plug-Ins/Components" "$system/Plug-Ins/VST" "$system/Applications"
mkdir -p "$(dirname "$prefs")"
writeDocument "$prefs" InstallDir "$system/Applications/" \
    PluginInstallDir "$system/Plug-Ins/Components/" PluginTypeA AU \
    PluginInstallDir2 "$system/Plug-Ins/VST/" PluginTypeB VST
chown -R "$uid:$uid" "$home"
answer grant
startAsUser
clickInstall
finishWithReport
expectInstalled "$system/Plug-Ins" "$system/Applications"

#------------------------------------------------------------------------------
# 7. While the prompt is up, a process of the account swaps the script and a bundle: root runs
echo "case 7: While the prompt is up, a process of the account swaps the script and a bundle: root runs"
#    and installs neither.
freshHome
rm -rf "$system/Plug-Ins/Components/Tobri.component"
mkdir -p "$(dirname "$prefs")" "$T/victim"
echo "root only" > "$T/victim/secret"
writeDocument "$prefs" InstallDir "$system/Applications/" \
    PluginInstallDir "$system/Plug-Ins/Components/" PluginTypeA AU
chown -R "$uid:$uid" "$home"
for swapped in installScript.sh Tobri.component; do
    answer grant 3
    before=$(calls)
    startAsUser
    clickInstall
    for _ in $(seq 100); do [ "$(calls)" -gt "$before" ] && break; sleep 0.1; done
    # shellcheck disable=SC2016
    if [ "$swapped" = installScript.sh ]; then
        setpriv --reuid="$uid" --regid="$uid" --clear-groups bash -c \
            'printf "#!/bin/bash\ntouch \"%s\"\n" "$2" > "$1.new" && mv -f "$1.new" "$1"' _ "$work/installScript.sh" "$T/victim/ran"
    else
        setpriv --reuid="$uid" --regid="$uid" --clear-groups bash -c \
            'rm -rf "$1" && ln -s "$2" "$1"' _ "$work/Tobri.component" "$T/victim"
    fi
    finishWithReport
    [ ! -e "$T/victim/ran" ] || fail "root ran the swapped script"
    [ ! -e "$system/Plug-Ins/Components/Tobri.component" ] || fail "root installed the swapped $swapped"
    [ "$(stat -c '%U %a' "$T/victim/secret")" = "root 644" ] || fail "the victim changed"
    [ "$(ls -A "$T/victim")" = secret ] || fail "something was dropped into the victim folder"
done

#------------------------------------------------------------------------------
# 8. Faults: a full work folder, a full plug-in folder, a full preferences folder. What was
echo "case 8: Faults: a full work folder, a full plug-in folder, a full preferences folder. What was"
#    installed before stays byte for byte. A folder without room for what goes there is refused
#    before anything starts; a full preferences folder (too small a need to check) fails the copy,
#    which is reported (the work folder stays).
snapshot()
{
    (cd "$home" && find Library Applications .config/Preferences "Documents/Marquent Audio" -type f ! -name .filler -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
    sha256sum /usr/local/lib/libipp_tqx.dylib
}

# A small file system, the account's, holding what the folder held and filled to the brim.
fillWithTmpfs()
{
    local folder=$1
    cp -a "$folder" "$T/saved"
    mount -t tmpfs -o "size=${2:-2m},mode=0755,uid=$uid,gid=$uid" tmpfs "$folder"
    cp -a "$T/saved/." "$folder/"
    rm -rf "$T/saved"
    dd if=/dev/zero of="$folder/.filler" bs=64k 2> /dev/null || true
    chown "$uid:$uid" "$folder/.filler"
}

for fault in work plugins preferences; do
    freshHome
    answer grant
    startAsUser
    clickInstall
    finishWithReport
    snapshot > "$T/before"

    case $fault in
        work)
            mkdir -p "$work" && chown -R "$uid:$uid" "$home/.cache"
            fillWithTmpfs "$work" 26m
            rm -f "$work/.filler"
            ;;
        plugins) fillWithTmpfs "$userPlugins/VST" 10m ;;
        preferences) fillWithTmpfs "$(dirname "$prefs")" 1m ;;
    esac

    startAsUser
    clickInstall

    if [ "$fault" = preferences ]; then
        finishWithReport
        [ -d "$work" ] || fail "a full $fault folder was not reported"
    else
        box=$(waitForWindow "Not enough disk space" 20) || fail "no space warning for a full $fault folder"
        pressKey "$box" Return
        sleep 1
        kill -0 "$pid" || fail "the installer quit after the space warning"
        kill "$pid"; wait "$pid" 2> /dev/null || true; pid=
        [ ! -e "$work/install.txt" ] || fail "the install went on after the space warning"
    fi

    snapshot | diff "$T/before" - || fail "a full $fault folder changed what was installed"
    unmountHome
done

#------------------------------------------------------------------------------
# 9. Through sudo: the account's stored choices, home and files; no prompt; nothing in root's home.
echo "case 9: Through sudo: the account's stored choices, home and files; no prompt; nothing in root's home."
freshHome
mkdir -p "$(dirname "$prefs")" "$T/sudo-plugins"
writeDocument "$prefs" InstallDir "$home/Apps/" \
    PluginInstallDir "$T/sudo-plugins/Components/" PluginTypeA AU \
    PluginInstallDir2 "$T/sudo-plugins/VST/" PluginTypeB VST
chown -R "$uid:$uid" "$home" "$T/sudo-plugins"
before=$(calls)
startThroughSudo
clickInstall
finishWithReport
expectInstalled "$T/sudo-plugins" "$home/Apps"
[ "$(calls)" = "$before" ] || fail "sudo asked for a password"
[ -z "$(ls -A "$T/root-home")" ] || fail "root's home was written to: $(ls -A "$T/root-home")"
grep -q 'ContentDir="'"$docs"'/"' "$prefs" || fail "the stored content folder is not the account's"

echo "user end to end: ok"
