#!/bin/bash
# Installs the Tobri demo product. The installer starts this script as the superuser with 17
# arguments (below); it logs to install.txt, appends every error to errorFile.txt and writes
# finished.tmp last, in every case, because the installer learns of its end only from that file.
#
# The script runs as root and replaces bundles: it never removes a destination that is empty,
# "/" or not a bundle of this product.

if [ "$#" -ne 17 ]; then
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

installLog="$decompDir/install.txt"
errorLog="$decompDir/errorFile.txt"
finishedFile="$decompDir/finished.tmp"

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

#------------------------------------------------------------------------------
# Content folder
if [ ! -d "$documentsDir" ]; then
    log "Creating documents directory"
    mkdir -p "$documentsDir" 2>> "$errorLog"
else
    log "Documents directory exists"
fi

log "Changing docs directory owner to $currUser"
chown -R "$currUser" "$documentsDir" 2>> "$errorLog"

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
        rm -rf "$dstPluginFile" 2>> "$errorLog"
        log "Copying plugin \"$srcPluginFile\" to destination"
        cp -Rp "$srcPluginFile" "$dstPluginFile" 2>> "$errorLog"
        log "Changing owner to $currUser"
        chown -R "$currUser" "$dstPluginFile" 2>> "$errorLog"
        log "Changing file permissions on plugin"
        chmod -R +x "$dstPluginFile" 2>> "$errorLog"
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
            mkdir -p "$appDst" 2>> "$errorLog"
        fi

        log "Removing application file"
        rm -rf "$dstAppFile" 2>> "$errorLog"
        log "Moving application file to destination"
        mv -f "$srcAppFile" "$dstAppFile" 2>> "$errorLog"
        log "Changing owner to current user on application file"
        chown -R "$currUser" "$dstAppFile" 2>> "$errorLog"
        log "Changing file permissions on application"
        chmod -R +x "$dstAppFile" 2>> "$errorLog"
    fi
else
    logError "Source app file \"$srcAppFile\" does not exist!"
fi

#------------------------------------------------------------------------------
# Signal-processing library (its owner stays root)
if [ -f "$srcIppLibFile" ]; then
    localLib=$(dirname "$dstIppLibFile")

    if [ ! -d "$localLib" ]; then
        log "Creating usr/local/lib directory"
        mkdir -p "$localLib" 2>> "$errorLog"
    fi

    log "Moving dsp library file to destination"
    mv -f "$srcIppLibFile" "$dstIppLibFile" 2>> "$errorLog"
    log "Giving ipp lib execution privileges"
    chmod +x "$dstIppLibFile" 2>> "$errorLog"
else
    logError "Dsp library file doest not exist"
fi

#------------------------------------------------------------------------------
# Properties file
if [ -f "$srcSettingsFile" ]; then
    settingsDir=$(dirname "$dstSettingsFile")

    # A first installation may find no preferences folder yet; it belongs to the user.
    if [ ! -d "$settingsDir" ]; then
        mkdir -p "$settingsDir" 2>> "$errorLog"
        chown "$currUser" "$settingsDir" 2>> "$errorLog"
    fi

    log "Moving settings file to destination"
    mv -f "$srcSettingsFile" "$dstSettingsFile" 2>> "$errorLog"
    chmod 777 "$dstSettingsFile" 2>> "$errorLog"
else
    logError "Settings file does not exist"
fi

#------------------------------------------------------------------------------
# Presets: merged into what is there; the "user" folder is the user's own.
if [ -d "$srcPresetsDir" ]; then
    if [ ! -d "$dstPresetsDir" ]; then
        mkdir -p "$dstPresetsDir" 2>> "$errorLog"
    fi

    if [ ! -d "$dstPresetsDir/user" ]; then
        mkdir -p "$dstPresetsDir/user" 2>> "$errorLog"
    fi

    chown "$currUser" "$dstPresetsDir/user" 2>> "$errorLog"
    chmod 777 "$dstPresetsDir/user" 2>> "$errorLog"

    log "Syncing preset directory"
    rsync -a "$srcPresetsDir" "$documentsDir" 2>> "$errorLog"
    log "Changing presets directory owner to " "$currUser"
    chown -R "$currUser" "$dstPresetsDir" 2>> "$errorLog"
else
    logError "Preset source directory does not exist"
fi

#------------------------------------------------------------------------------
# Mesh data
if [ -d "$srcMeshDir" ]; then
    log "Syncing mesh directory"
    rsync -a "$srcMeshDir" "$documentsDir" 2>> "$errorLog"
    log "Changing mesh directory owner to " "$currUser"
    chown -R "$currUser" "$dstMeshDir" 2>> "$errorLog"
    chmod -R 777 "$dstMeshDir" 2>> "$errorLog"
fi

#------------------------------------------------------------------------------
# Tutorials
if [ -d "$srcTutDir" ]; then
    if [ ! -d "$dstTutDir" ]; then
        mkdir -p "$dstTutDir" 2>> "$errorLog"
    fi

    log "Syncing tutorial directory"
    rsync -a "$srcTutDir" "$documentsDir" 2>> "$errorLog"
    log "Changing Tutorial directory owner to " "$currUser"
    chown -R "$currUser" "$dstTutDir" 2>> "$errorLog"
else
    logError "Tutorial source directory does not exist"
fi

#------------------------------------------------------------------------------
echo "finished" > "$finishedFile"
