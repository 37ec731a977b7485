#!/bin/bash
# Installs the Tobri demo product. The installer starts this script as the superuser with 17
# arguments (below), followed by "name=digest" pairs: the SHA-256 of each item as the installer
# packed it. It logs to install.txt, appends every error to errorFile.txt and writes finished.tmp
# last, in every case, because the installer learns of its end only from that file.
#
# Root acts only where it must. A step whose destination the user could change (the user's home,
# the content and preferences folders, a plug-in or application folder of the user's) runs as the
# user, so a link of the user's reaches nothing the user could not reach already. A step aimed at
# a place the user cannot change runs as root, from root's own copy of the item, checked against
# the installer's digest, and follows no link. Bundles, the application, the library and the
# preferences file are replaced only once the new copy is complete beside the old one.
#
# The script never removes a destination that is empty, "/" or not a bundle of this product.

if [ "$#" -lt 17 ]; then
    scriptDir=$(dirname "$0")
    echo "installScript.sh needs 17 arguments, got $#" >> "$scriptDir/errorFile.txt"
    echo "finished" > "$scriptDir/finished.tmp"
    exit 1
fi

documentsDir=$1
srcPluginFiles=$2
dstPluginFiles=$3
srcAppFile=$4
dstAppFile=$5
srcIppLibFile=$6
dstIppLibFile=$7
srcSettingsFile=$8
dstSettingsFile=$9
srcPresetsDir=${10}
dstPresetsDir=${11}
srcMeshDir=${12}
dstMeshDir=${13}
srcTutDir=${14}
dstTutDir=${15}
currUser=${16}
decompDir=${17}
shift 17
digests=("$@")

umask 022

# Root's own folder: the log, the errors and the checked copies stay here until the end, where
# the user's work folder gets them through the user's own identity.
stage=$(mktemp -d /tmp/tobri-install.XXXXXX) || stage=
installLog="$stage/install.txt"
errorLog="$stage/errorFile.txt"
finishedFile="$decompDir/finished.tmp"

if [ -z "$stage" ]; then
    installLog=/dev/null
    errorLog=/dev/null
fi

userId=$(id -u -- "$currUser" 2> /dev/null) || userId=
groupId=$(id -g -- "$currUser" 2> /dev/null) || groupId=

#------------------------------------------------------------------------------
# A header line: the label, a blank and the value with its runs of blanks folded to one, as an
# unquoted echo would print it, but without letting the shell expand anything in the value.
logValue()
{
    local label=$1 words=()
    read -r -d '' -a words <<< "$2"
    echo "$label" "${words[@]}"
}

log()
{
    echo "$*" >> "$installLog"
}

logError()
{
    echo "$*" >> "$errorLog"
}

# Runs a command as the user: their user id, group id and groups.
asUser()
{
    if [ "$userId" = 0 ]; then
        "$@"
    elif [ -n "$userId" ]; then
        setpriv --reuid="$userId" --regid="$groupId" --init-groups -- "$@"
    else
        return 1
    fi
}

# shellcheck disable=SC2317 # called through a variable
asRoot()
{
    "$@"
}

# The report files are written as the owner of the work folder: the user who ran the installer,
# whatever name reached the script.
asWorkFolderOwner()
{
    local owner group
    owner=$(stat -c %u -- "$decompDir" 2> /dev/null) || return 1
    group=$(stat -c %g -- "$decompDir" 2> /dev/null) || return 1

    if [ "$owner" = 0 ]; then
        "$@"
    else
        setpriv --reuid="$owner" --regid="$group" --clear-groups -- "$@"
    fi
}

# Succeeds when the user could change what the path leads to: some entry on its way is the
# user's (a link too), or sits in a folder the user may write to without a sticky bit that
# protects it, or is missing from such a folder. A user who is root changes anything.
userCanChange()
{
    [ "$userId" = 0 ] && return 0
    [ -n "$userId" ] || return 1

    # shellcheck disable=SC2016
    asUser /bin/bash -c '
        me=$(id -u)
        parent=/
        path=
        IFS=/ read -r -a parts <<< "$1"
        for part in "${parts[@]}"; do
            [ -n "$part" ] || continue
            path="$path/$part"
            if [ ! -e "$path" ] && [ ! -L "$path" ]; then
                [ -w "$parent" ] && exit 0
                exit 1
            fi
            [ "$(stat -c %u -- "$path")" = "$me" ] && exit 0
            [ -w "$parent" ] && [ ! -k "$parent" ] && exit 0
            parent=$path
        done
        exit 1' userCanChange "$1"
}

# Succeeds when the path names one of the given bundles: "<folder>/<bundle name>".
isProductBundle()
{
    local path=$1 name
    shift

    if [ -z "$path" ] || [ "$path" = "/" ]; then
        return 1
    fi

    for name in "$@"; do
        case "$path" in
            */"$name") return 0 ;;
        esac
    done

    return 1
}

# The SHA-256 of a file, or of a folder as the installer computes it: one line a member in byte
# order of their paths, "d path", "f path digest" or "l path target".
treeDigest()
{
    local item=$1 entry kind path digest

    if [ -L "$item" ]; then
        echo "link"
    elif [ -f "$item" ]; then
        digest=$(sha256sum < "$item") && echo "${digest%% *}"
    elif [ -d "$item" ]; then
        (
            cd -- "$item" || exit 1
            find . -mindepth 1 -printf '%P\t%y\0' | LC_ALL=C sort -z | while IFS= read -r -d '' entry; do
                path=${entry%$'\t'*}
                kind=${entry##*$'\t'}
                case $kind in
                    d) printf 'd %s\n' "$path" ;;
                    f) digest=$(sha256sum < "$path") && printf 'f %s %s\n' "$path" "${digest%% *}" ;;
                    l) printf 'l %s %s\n' "$path" "$(readlink -- "$path")" ;;
                    *) printf '? %s\n' "$path" ;;
                esac
            done
        ) | sha256sum | cut -d ' ' -f 1
    else
        echo "missing"
    fi
}

expectedDigest()
{
    local pair
    for pair in "${digests[@]}"; do
        if [ "${pair%%=*}" = "$1" ]; then
            echo "${pair#*=}"
            return 0
        fi
    done
    return 1
}

# Copies an item of the work folder into root's own folder, links as links, and prints the copy's
# path once it matches the digest the installer took from its own archive.
stageVerified()
{
    local source=$1 name expected copy
    name=$(basename -- "$source")
    copy="$stage/items/$name"

    if ! expected=$(expectedDigest "$name"); then
        logError "No digest for \"$source\": refusing to install it into a system folder"
        return 1
    fi

    mkdir -p -- "$stage/items" && rm -rf -- "$copy"

    if ! cp -RPp -- "$source" "$copy" 2>> "$errorLog" || [ "$(treeDigest "$copy")" != "$expected" ]; then
        rm -rf -- "$copy"
        logError "\"$source\" is not what the installer unpacked: refusing to install it"
        return 1
    fi

    echo "$copy"
}

# Puts a new copy of an item in place of the old one: the copy is made complete beside the
# destination first, then renamed over it. When the copy fails the old item stays.
# Arguments: the runner (asUser or asRoot), "copy" or "move", the source, the destination.
replaceItem()
{
    local run=$1 how=$2 source=$3 destination=$4 folder name fresh old
    folder=$(dirname -- "$destination")
    name=$(basename -- "$destination")
    fresh="$folder/.$name.new.$$"
    old="$folder/.$name.old.$$"

    "$run" rm -rf -- "$fresh" "$old" 2>> "$errorLog"

    if [ "$how" = move ]; then
        "$run" mv -fT -- "$source" "$fresh" 2>> "$errorLog"
    else
        "$run" cp -RPp -- "$source" "$fresh" 2>> "$errorLog"
    fi

    # shellcheck disable=SC2181
    if [ "$?" -ne 0 ]; then
        "$run" rm -rf -- "$fresh" 2>> "$errorLog"
        logError "Could not copy \"$source\" to \"$destination\"; what was installed there is kept"
        return 1
    fi

    if [ -e "$destination" ] || [ -L "$destination" ]; then
        if ! "$run" mv -fT -- "$destination" "$old" 2>> "$errorLog"; then
            "$run" rm -rf -- "$fresh" 2>> "$errorLog"
            logError "Could not replace \"$destination\"; what was installed there is kept"
            return 1
        fi
    fi

    if ! "$run" mv -fT -- "$fresh" "$destination" 2>> "$errorLog"; then
        "$run" mv -fT -- "$old" "$destination" 2>> "$errorLog"
        "$run" rm -rf -- "$fresh" 2>> "$errorLog"
        logError "Could not replace \"$destination\"; what was installed there is kept"
        return 1
    fi

    "$run" rm -rf -- "$old" 2>> "$errorLog"
    return 0
}

# Installs a bundle (or the application) at its destination with the right identity: the user's
# where the user could change the destination, root's from a checked copy otherwise. Then gives
# it to the user and makes it executable, following no link.
installBundle()
{
    local how=$1 source=$2 destination=$3 ownerLine=$4 modeLine=$5 run=asUser parent

    parent=$(dirname -- "$destination")

    if ! userCanChange "$parent"; then
        run=asRoot
        source=$(stageVerified "$source") || return 1
        how=move
    fi

    replaceItem "$run" "$how" "$source" "$destination" || return 1

    log "$ownerLine"
    "$run" chown -hR -- "$currUser" "$destination" 2>> "$errorLog"
    log "$modeLine"
    "$run" chmod -R +x -- "$destination" 2>> "$errorLog"
}

# The end of every run: the log and the errors go to the work folder as the user writes them, and
# the marker comes last.
# shellcheck disable=SC2016
finish()
{
    if [ -n "$stage" ]; then
        asWorkFolderOwner /bin/bash -c 'cat > "$1"' finish "$decompDir/install.txt" < "$installLog" 2> /dev/null
        [ -s "$errorLog" ] && asWorkFolderOwner /bin/bash -c 'cat >> "$1"' finish "$decompDir/errorFile.txt" < "$errorLog" 2> /dev/null
        rm -rf -- "$stage"
    fi

    # The starter's checked copy of this script is root's too; it goes with the run.
    case $(dirname -- "$0") in
        /tmp/tobri-start.*) rm -rf -- "$(dirname -- "$0")" ;;
    esac

    asWorkFolderOwner /bin/bash -c 'echo "finished" > "$1"' finish "$finishedFile" 2> /dev/null
}

#------------------------------------------------------------------------------
logValue "docs: " "$documentsDir" > "$installLog"
{
    logValue "src plugins: " "$srcPluginFiles"
    logValue "dst plugins: " "$dstPluginFiles"
    logValue "src app: " "$srcAppFile"
    logValue "dst app: " "$dstAppFile"
    logValue "src lib: " "$srcIppLibFile"
    logValue "dst lib: " "$dstIppLibFile"
    logValue "src settings: " "$srcSettingsFile"
    logValue "dst settings: " "$dstSettingsFile"
    logValue "src preset dir: " "$srcPresetsDir"
    logValue "dst preset dir: " "$dstPresetsDir"
    logValue "src mesh dir: " "$srcMeshDir"
    logValue "dst mesh dir: " "$dstMeshDir"
    logValue "src tut dir: " "$srcTutDir"
    logValue "dst tut dir: " "$dstTutDir"
    logValue "user: " "$currUser"
    logValue "decomp dir: " "$decompDir"
} >> "$installLog"

if [ -z "$userId" ]; then
    logError "Unknown user \"$currUser\": nothing is installed for them"
fi

#------------------------------------------------------------------------------
# Content folder: the user's own.
if ! asUser test -d "$documentsDir"; then
    log "Creating documents directory"
    asUser mkdir -p -- "$documentsDir" 2>> "$errorLog"
else
    log "Documents directory exists"
fi

log "Changing docs directory owner to $currUser"
asUser chown -hR -- "$currUser" "$documentsDir" 2>> "$errorLog"

#------------------------------------------------------------------------------
# Plug-in bundles: entry k of the sources goes to entry k of the destinations.
IFS='|' read -r -a pluginSrcArr <<< "$srcPluginFiles"
IFS='|' read -r -a pluginDstArr <<< "$dstPluginFiles"

pluginCount=${#pluginSrcArr[@]}

if [ "${#pluginDstArr[@]}" -ne "$pluginCount" ]; then
    logError "Plugin lists differ in length (${#pluginSrcArr[@]} sources, ${#pluginDstArr[@]} destinations): unmatched entries are skipped"

    if [ "${#pluginDstArr[@]}" -lt "$pluginCount" ]; then
        pluginCount=${#pluginDstArr[@]}
    fi
fi

for ((i = 0; i < pluginCount; i++)); do
    srcPluginFile=${pluginSrcArr[$i]}
    dstPluginFile=${pluginDstArr[$i]}

    if [ -e "$srcPluginFile" ]; then
        if ! isProductBundle "$dstPluginFile" Tobri.component Tobri.vst Tobri.vst3 Tobri.aaxplugin; then
            logError "Refusing to replace \"$dstPluginFile\": not a Tobri plugin bundle"
            continue
        fi

        log "Removing plugin $dstPluginFile"
        log "Copying plugin \"$srcPluginFile\" to destination"
        installBundle copy "$srcPluginFile" "$dstPluginFile" "Changing owner to $currUser" "Changing file permissions on plugin"
    else
        logError "Plugin file \"$srcPluginFile\" does not exist!"
    fi
done

#------------------------------------------------------------------------------
# Application bundle
if [ -e "$srcAppFile" ]; then
    if ! isProductBundle "$dstAppFile" Tobri.app; then
        logError "Refusing to replace \"$dstAppFile\": not a Tobri application bundle"
    else
        appDst=$(dirname "$dstAppFile")

        if [ ! -d "$appDst" ]; then
            log "Creating app file directory $appDst"

            if userCanChange "$appDst"; then
                asUser mkdir -p -- "$appDst" 2>> "$errorLog"
            else
                mkdir -p -- "$appDst" 2>> "$errorLog"
            fi
        fi

        log "Removing application file"
        log "Moving application file to destination"

        if installBundle move "$srcAppFile" "$dstAppFile" "Changing owner to current user on application file" \
            "Changing file permissions on application"; then
            # Installed from root's copy: the user's unpacked one goes as a move would take it.
            [ -e "$srcAppFile" ] && asUser rm -rf -- "$srcAppFile" 2>> "$errorLog"
        fi
    fi
else
    logError "Source app file \"$srcAppFile\" does not exist!"
fi

#------------------------------------------------------------------------------
# Signal-processing library: in a folder the user cannot change it is root's, 0755, and written
# by no one else.
if [ -f "$srcIppLibFile" ]; then
    localLib=$(dirname "$dstIppLibFile")

    libraryRunner=asRoot
    userCanChange "$localLib" && libraryRunner=asUser

    if [ ! -d "$localLib" ]; then
        log "Creating usr/local/lib directory"
        "$libraryRunner" mkdir -p -- "$localLib" 2>> "$errorLog"
    fi

    log "Moving dsp library file to destination"

    if [ "$libraryRunner" = asUser ]; then
        replaceItem asUser move "$srcIppLibFile" "$dstIppLibFile" &&
            log "Giving ipp lib execution privileges" &&
            asUser chmod +x -- "$dstIppLibFile" 2>> "$errorLog"
    elif library=$(stageVerified "$srcIppLibFile"); then
        chown -h root:root -- "$library" 2>> "$errorLog"
        chmod 0755 -- "$library" 2>> "$errorLog"

        if replaceItem asRoot move "$library" "$dstIppLibFile"; then
            log "Giving ipp lib execution privileges"
            asUser rm -f -- "$srcIppLibFile" 2>> "$errorLog"
        fi
    fi
else
    logError "Dsp library file doest not exist"
fi

#------------------------------------------------------------------------------
# Properties file: the user's own, replaced only by a complete copy.
if asUser test -f "$srcSettingsFile"; then
    settingsDir=$(dirname "$dstSettingsFile")

    if ! asUser test -d "$settingsDir"; then
        asUser mkdir -p -- "$settingsDir" 2>> "$errorLog"
    fi

    log "Moving settings file to destination"
    replaceItem asUser move "$srcSettingsFile" "$dstSettingsFile" &&
        asUser chmod 777 -- "$dstSettingsFile" 2>> "$errorLog"
else
    logError "Settings file does not exist"
fi

#------------------------------------------------------------------------------
# Presets: merged into what is there; the "user" folder is the user's own.
if [ -d "$srcPresetsDir" ]; then
    if ! asUser test -d "$dstPresetsDir"; then
        asUser mkdir -p -- "$dstPresetsDir" 2>> "$errorLog"
    fi

    if ! asUser test -d "$dstPresetsDir/user"; then
        asUser mkdir -p -- "$dstPresetsDir/user" 2>> "$errorLog"
    fi

    asUser chown -h -- "$currUser" "$dstPresetsDir/user" 2>> "$errorLog"
    asUser chmod 777 -- "$dstPresetsDir/user" 2>> "$errorLog"

    log "Syncing preset directory"
    asUser rsync -a -- "$srcPresetsDir" "$documentsDir" 2>> "$errorLog"
    log "Changing presets directory owner to " "$currUser"
    asUser chown -hR -- "$currUser" "$dstPresetsDir" 2>> "$errorLog"
else
    logError "Preset source directory does not exist"
fi

#------------------------------------------------------------------------------
# Mesh data
if [ -d "$srcMeshDir" ]; then
    log "Syncing mesh directory"
    asUser rsync -a -- "$srcMeshDir" "$documentsDir" 2>> "$errorLog"
    log "Changing mesh directory owner to " "$currUser"
    asUser chown -hR -- "$currUser" "$dstMeshDir" 2>> "$errorLog"
    asUser chmod -R 777 -- "$dstMeshDir" 2>> "$errorLog"
fi

#------------------------------------------------------------------------------
# Tutorials
if [ -d "$srcTutDir" ]; then
    if ! asUser test -d "$dstTutDir"; then
        asUser mkdir -p -- "$dstTutDir" 2>> "$errorLog"
    fi

    log "Syncing tutorial directory"
    asUser rsync -a -- "$srcTutDir" "$documentsDir" 2>> "$errorLog"
    log "Changing Tutorial directory owner to " "$currUser"
    asUser chown -hR -- "$currUser" "$dstTutDir" 2>> "$errorLog"
else
    logError "Tutorial source directory does not exist"
fi

#------------------------------------------------------------------------------
finish
exit 0
