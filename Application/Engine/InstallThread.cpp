#include "InstallThread.h"

#include "../Page/InstallerComponent.h"
#include "../Resources/ZipDataDemo.h"
#include "../Shell/ProductInfo.h"
#include "PayloadArchive.h"

namespace
{
    //==============================================================================
    // Texts the user sees.
    const char* const windowTitle = "Installation Progress";
    const char* const decompressingStatus = "Decompressing temporary files...";
    const char* const creatingContentStatus = "Creating content directory";
    const char* const copyingPresetsStatus = "Copying presets";
    const char* const copyingPluginStatus = "Copying plugin";

    const char* const decompressError = "Could not decompress files to ";
    const char* const authenticationError = "Authentication failed. Not enough privileges to run installation script.\n";
    const char* const executeError = "Install script failed to execute with code: ";
    const char* const deleteError = "Could not delete temporary files in ";
    const char* const noFormatError = "No plugin format is selected for the plugin directory ";
    const char* const noElevationHint = "No way to obtain administrator rights was found: run this installer as root "
                                        "(for example with sudo), or install the system's pkexec, and try again.\n";
    const char* const stillRunningError = "An earlier installation is still running; wait until it has finished, "
                                          "then try again.\n";
    const char* const unfinishedError = "The install script did not finish in time; its files stay in ";

    //==============================================================================
    // Names in the unpacked payload and in the work folder.
    const char* const libraryName = "libipp_tqx.dylib";
    const char* const libraryDestinationFolder = "/usr/local/lib/";
    const char* const scriptName = "installScript.sh";
    const char* const errorFileName = "errorFile.txt";
    const char* const markerFileName = "finished.tmp";
    const char* const dataFolderName = "data";
    const char* const backupSuffix = ".unreadable";

    constexpr double progressAfterExtraction = 0.4;
    constexpr double completionLimit = 0.995;
    constexpr double completionStepFactor = 0.06;
    constexpr int markerSeenWaitMs = 20;
    constexpr int markerCheckMs = 20;
} // namespace

//==============================================================================
InstallThread::InstallThread (InstallerComponent* ownerPage)
    : juce::ThreadWithProgressWindow (windowTitle, true, true, cancelTimeoutMs, {}, nullptr),
      owner (ownerPage),
      platform (InstallPlatform::createForThisSystem()),
      payloadData (ZipDataDemo::data_zip),
      payloadSize ((size_t) ZipDataDemo::data_zipSize)
{
}

InstallThread::~InstallThread() = default;

void InstallThread::setPlatform (std::unique_ptr<InstallPlatform> newPlatform)
{
    jassert (newPlatform != nullptr && ! isThreadRunning());
    platform = std::move (newPlatform);
}

void InstallThread::setPayload (const void* archiveData, size_t archiveSize) noexcept
{
    payloadData = archiveData;
    payloadSize = archiveSize;
}

juce::String InstallThread::withTrailingSeparator (const juce::String& folder)
{
    if (folder.endsWithChar ('/') || folder.endsWithChar ('\\'))
        return folder;

    return folder + "/";
}

void InstallThread::reportProgress (double newProgress)
{
    lastProgress = newProgress;
    setProgress (newProgress);
}

//==============================================================================
void InstallThread::run()
{
    auto& page = *owner;
    auto& arguments = page.arguments;
    auto& errors = page.installErrors;
    const juce::String product (ProductInfo::productName);

    // Each run starts clean: a run after a cancelled one must not pass doubled lists or report
    // the errors of the run before. Only the preferences path belongs to the page's loading.
    const auto preferencesPath = arguments.dstSettingsFile;
    arguments = {};
    arguments.dstSettingsFile = preferencesPath;
    errors.clear();
    completionPolls = 0;

    // A script that an earlier, cancelled run started still works in the work folder: this run
    // must neither remove it nor take its marker for its own.
    if (platform->isEarlierScriptRunning())
    {
        errors << stillRunningError;
        return;
    }

    PayloadArchive archive (payloadData, payloadSize);

    const auto applicationFolder = withTrailingSeparator (page.standaloneDirEditor.getText());
    const auto contentFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName()
                               + "/" + ProductInfo::companyFolderName + "/" + product + "/";

    page.setProperty ("ContentDir", contentFolder);
    page.setProperty ("InstallDir", applicationFolder);

    reportProgress (0.0);
    setStatusMessage (decompressingStatus);

    juce::File tempFolder;
    const auto folderResult = platform->createTemporaryFolder (tempFolder);
    const auto tempPath = tempFolder.getFullPathName();

    // Without its work folder the job has nowhere to unpack, and nothing to start: it ends here.
    if (folderResult.failed() || tempPath.isEmpty())
    {
        errors << decompressError << tempPath << "\n";
        return;
    }

    // Progress by bytes up to 0.4; a cancel is noticed between pieces of work.
    PayloadArchive::Unpacking unpacking;
    unpacking.undigestedItems = { dataFolderName };
    unpacking.releaseArchivePages = payloadData == static_cast<const void*> (ZipDataDemo::data_zip);
    unpacking.shouldContinue = [this] (juce::uint64 done, juce::uint64 total)
    {
        reportProgress (total > 0 ? progressAfterExtraction * (double) done / (double) total : 0.0);
        return ! threadShouldExit();
    };

    if (archive.extractTo (tempFolder, unpacking).failed())
    {
        if (unpacking.cancelled || threadShouldExit())
            return;

        errors << decompressError << tempPath << "\n";

        // A half-unpacked item must never replace a working install: without it the script
        // reports the source missing and leaves the destination alone.
        for (auto& item : getItemsOf (unpacking.failedEntries))
            tempFolder.getChildFile (item).deleteRecursively();
    }

    const auto& fileDigests = unpacking.digests;

    const auto sourceApplication = tempFolder.getChildFile (product + ".app");
    const auto sourceLibrary = tempFolder.getChildFile (libraryName);

    if (threadShouldExit())
        return;

    reportProgress (progressAfterExtraction);
    setStatusMessage (creatingContentStatus);
    arguments.documentsDir = contentFolder;

    setStatusMessage (copyingPresetsStatus);
    const auto dataFolder = tempFolder.getChildFile (dataFolderName);
    arguments.srcPresetsDir = dataFolder.getChildFile ("presets").getFullPathName();
    arguments.dstPresetsDir = contentFolder + "presets";

    if (threadShouldExit())
        return;

    arguments.srcMeshDir = dataFolder.getChildFile ("mesh").getFullPathName();
    arguments.dstMeshDir = contentFolder + "mesh";
    arguments.srcTutDir = dataFolder.getChildFile ("tutorials").getFullPathName();
    arguments.dstTutDir = contentFolder + "tutorials";

    if (threadShouldExit())
        return;

    if (applicationFolder.length() >= 2)
    {
        arguments.srcAppFile = sourceApplication.getFullPathName();
        arguments.dstAppFile = applicationFolder + product + ".app";
        arguments.srcIppLibFile = sourceLibrary.getFullPathName();
        arguments.dstIppLibFile = juce::String (libraryDestinationFolder) + libraryName;
    }

    if (threadShouldExit())
        return;

    for (int i = 0; i < page.pluginSelectors.size(); ++i)
    {
        const auto& row = page.pluginSelectors.getReference (i);
        const auto folder = withTrailingSeparator (row.dirEditor->getText());
        const auto formatId = row.formatBox->getSelectedId();

        if (folder.length() < 3)
            continue;

        const auto sourceBundle = InstallerComponent::getPluginFile (tempFolder, formatId);
        const auto destinationBundle = InstallerComponent::getPluginFile (juce::File (folder), formatId);

        // A row without a bundle format would name the folder itself, which the script would
        // replace: it is reported and its stored choice is left as it was.
        if (InstallerComponent::getFormatForId (formatId).isEmpty() || destinationBundle == juce::File (folder))
        {
            errors << noFormatError << folder << "\n";
            continue;
        }

        const auto suffix = i == 0 ? juce::String() : juce::String (i + 1);
        page.setProperty ("PluginInstallDir" + suffix, folder);
        page.setProperty ("PluginType" + juce::String::charToString ((juce::juce_wchar) ('A' + i)),
                          InstallerComponent::getFormatForId (formatId));

        setStatusMessage (copyingPluginStatus);

        const auto separator = i == page.pluginSelectors.size() - 1 ? juce::String() : juce::String ("|");
        arguments.srcPluginFiles << sourceBundle.getFullPathName() << separator;
        arguments.dstPluginFiles << destinationBundle.getFullPathName() << separator;
    }

    if (threadShouldExit())
        return;

    const auto script = tempFolder.getChildFile (scriptName);
    const auto errorFile = tempFolder.getChildFile (errorFileName);
    const auto marker = tempFolder.getChildFile (markerFileName);

    platform->makeExecutable (script);
    errorFile.deleteFile();

    // A marker left by an earlier run would end this run's wait before the script has run.
    marker.deleteFile();

    page.writePropertiesFile (tempFolder);
    keepUnreadablePreferences (page);

    // Folders the install makes in the user's home are the user's: made here, with the user's
    // own rights, rather than by the root script.
    juce::File (contentFolder).createDirectory();
    juce::File (arguments.dstSettingsFile).getParentDirectory().createDirectory();

    platform->createAuthorization();
    const auto rightStatus = platform->copyAdministratorRight();

    if (rightStatus != InstallPlatform::success)
        errors << authenticationError;

    auto scriptArguments = arguments.toStringArray();
    scriptArguments.add (platform->getUserName());
    scriptArguments.add (tempPath);

    // What root installs is checked against these, taken from the archive in our own image,
    // not from the work folder that the user's processes can change.
    scriptArguments.addArray (archive.computeItemDigests ({ dataFolderName }, &fileDigests));

    const auto launchStatus = platform->executeWithPrivileges (script, scriptArguments, [this] { return threadShouldExit(); });
    platform->freeAuthorization();

    // Cancelled while the prompt was up: the prompt is gone and nothing was started.
    if (launchStatus == InstallPlatform::launchAbandoned || threadShouldExit())
        return;

    // Where the system asks for the password only as the script starts, a refused or dismissed
    // prompt comes back from the launch: it is the same refused right.
    const auto promptRefused = launchStatus == InstallPlatform::rightDenied || launchStatus == InstallPlatform::rightCancelled;

    if (promptRefused && rightStatus == InstallPlatform::success)
        errors << authenticationError;

    if (launchStatus != InstallPlatform::success)
        errors << executeError << juce::String (launchStatus) << "\n";

    if (rightStatus == InstallPlatform::noElevationTool || launchStatus == InstallPlatform::noElevationTool)
        errors << noElevationHint;

    // A script that never started writes no marker: there is nothing to wait for.
    if (launchStatus == InstallPlatform::success && ! waitForCompletionMarker (marker))
    {
        if (threadShouldExit())
            return;

        // The script may still be reading the folder: keep it and say so.
        errors << unfinishedError << tempPath << "\n";
    }

    if (errorFile.existsAsFile())
        errors << errorFile.loadFileAsString();

    if (errors.isEmpty() && ! tempFolder.deleteRecursively())
        errors << deleteError << tempPath << "\n";
}

juce::StringArray InstallThread::getItemsOf (const juce::StringArray& entryNames)
{
    juce::StringArray items;

    for (auto& name : entryNames)
    {
        auto parts = juce::StringArray::fromTokens (name, "/", {});
        parts.removeEmptyStrings();

        if (parts.isEmpty())
            continue;

        // The content's folders are items of their own: a damaged preset leaves the mesh alone.
        const auto item = (parts[0] == dataFolderName && parts.size() > 2) ? parts[0] + "/" + parts[1] : parts[0];
        items.addIfNotAlreadyThere (item);
    }

    return items;
}

void InstallThread::keepUnreadablePreferences (InstallerComponent& page)
{
    // The script will replace a preferences file that the page could not read: keep it.
    if (! page.propertiesFileUnreadable)
        return;

    const auto& preferences = page.propertiesFile;
    const auto backup = preferences.getSiblingFile (preferences.getFileName() + backupSuffix);

    if (preferences.existsAsFile() && ! preferences.isSymbolicLink() && ! backup.exists())
        preferences.copyFileTo (backup);
}

bool InstallThread::waitForCompletionMarker (const juce::File& marker)
{
    for (auto shown = progressAfterExtraction; shown < completionLimit;)
    {
        if (threadShouldExit())
            return false;

        const auto step = (1.0 - shown) * completionStepFactor;
        ++completionPolls;

        if (marker.existsAsFile())
        {
            reportProgress (1.0);
            wait (markerSeenWaitMs);
            return true;
        }

        shown += step;
        reportProgress (shown);

        // The progress moves once a pass, but the marker is looked for every few milliseconds
        // within the pass, so that a finished script is noticed at once rather than up to a
        // whole pass later.
        for (auto waited = 0; waited < pollIntervalMs && ! threadShouldExit();)
        {
            const auto slice = juce::jmin (markerCheckMs, pollIntervalMs - waited);
            wait (slice);
            waited += slice;

            if (marker.existsAsFile())
                break;
        }
    }

    return false;
}
