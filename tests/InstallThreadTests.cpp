/*
 * Tests the install job that InstallerComponent owns, with FakePlatform in place of the system
 * calls: it records the script launch and can act as the script by writing the completion marker
 * or an error file into the work folder. JobFixture builds a page, hands its job the FakePlatform
 * and a small zip payload, and runs the job thread to the end with runJob. Tests change
 * FakePlatform fields or plugin rows before the run, then check the argument record, stored
 * properties, the error report, progress, completion polls and whether the work folder is left
 * behind. Whenever a test replaces the page it must call prepareJob again, because the platform
 * and payload belong to that page's job.
 */
#include "TestHelpers.h"

#include "Engine/PayloadArchive.h"
#include "LookAndFeel/InstallerLookAndFeel.h"
#include "Page/InstallerComponent.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** Stands in for the system: records the launch and plays the script's part. */
    struct FakePlatform : public InstallPlatform
    {
        // The work folder. Both createTemporaryFolder and getTemporaryFolder return it, and the
        // tests check whether it still exists after a run to tell a clean finish from an error.
        juce::File temporaryFolder;
        // Returned by copyAdministratorRight, while launchStatus is returned by
        // executeWithPrivileges. Cases set the two separately to cover each mix of answers.
        int rightStatus = success;
        int launchStatus = success;
        std::function<void (const juce::StringArray&)> script; // runs at the launch, on the job's thread
        std::function<int (const std::function<bool()>&)> prompt; // the password prompt, before the script

        // Set only when the prompt lets the launch go ahead, so a prompt that refuses or is
        // abandoned leaves all of these untouched.
        int launches = 0;
        juce::File launchedScript;
        juce::StringArray launchedArguments;
        bool scriptWasExecutable = false;
        bool markerExistedAtLaunch = false;

        // When set, createTemporaryFolder still fills in the path but reports failure, so the
        // job's error message can name the folder.
        bool refuseFolder = false;

        juce::Result createTemporaryFolder (juce::File& folder) override
        {
            folder = temporaryFolder;
            return refuseFolder ? juce::Result::fail ("refused") : temporaryFolder.createDirectory();
        }

        juce::String getUserName() override { return "tester"; }
        juce::File getTemporaryFolder() override { return temporaryFolder; }

        // Reports one fixed volume with freeSpace bytes, which by default is 1 << 40 (1 TiB), so
        // no space check can fail unless a test lowers it.
        bool getVolumeSpace (const juce::File&, juce::uint64& volumeId, juce::uint64& freeBytes) override
        {
            volumeId = 1;
            freeBytes = freeSpace;
            return true;
        }

        juce::uint64 freeSpace = (juce::uint64) 1 << 40;
        // Mode 0755 gives the owner execute permission, which the access check at launch then
        // sees.
        bool makeExecutable (const juce::File& file) override { return chmod (file.getFullPathName().toRawUTF8(), 0755) == 0; }
        int createAuthorization() override { return success; }
        int copyAdministratorRight() override { return rightStatus; }

        DefaultFolders getDefaultFolders() override { return { "/Library/Audio/Plug-Ins/", "/Applications" }; }

        // Runs the prompt first and hands back its status if it is not success, before anything is
        // recorded. The launch is then recorded, and the script runs only if the launch itself
        // would succeed.
        int executeWithPrivileges (const juce::File& file, const juce::StringArray& arguments,
                                   const std::function<bool()>& shouldAbandon) override
        {
            if (prompt)
            {
                const auto status = prompt (shouldAbandon);

                if (status != success)
                    return status;
            }

            ++launches;
            launchedScript = file;
            launchedArguments = arguments;
            scriptWasExecutable = access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
            // This is checked before the script writes its marker. It is false only if the job
            // removed any stale marker before the launch, which the never-finishing test relies
            // on.
            markerExistedAtLaunch = temporaryFolder.getChildFile ("finished.tmp").exists();

            if (launchStatus == success && script)
                script (arguments);

            return launchStatus;
        }

        void freeAuthorization() override {}
        bool isEarlierScriptRunning() override { return earlierScriptRunning; }

        bool earlierScriptRunning = false;
    };

    /** A small payload with the names the job and the script rely on. */
    juce::MemoryBlock makeSmallPayload()
    {
        TemporaryFolder source;
        for (auto* name : { "installScript.sh", "libipp_tqx.dylib", "Tobri.app/Contents/MacOS/Tobri",
                            "Tobri.component/Contents/MacOS/Tobri", "Tobri.vst/Contents/MacOS/Tobri",
                            "data/presets/a.tqx", "data/mesh/m/a.msh", "data/tutorials/a b.txt" })
        {
            const auto file = source / name;
            file.getParentDirectory().createDirectory();
            file.replaceWithText (juce::String ("content of ") + name);
        }

        juce::ZipFile::Builder builder;
        for (auto& file : source.getFolder().findChildFiles (juce::File::findFiles, true))
            builder.addFile (file, 6, file.getRelativePathFrom (source.getFolder()));

        juce::MemoryOutputStream zipped;
        builder.writeToStream (zipped, nullptr);
        return zipped.getMemoryBlock();
    }

    // Argument 16 is the work folder, as the first test asserts, so this writes the completion
    // marker exactly where the job polls for it.
    void writeMarker (const juce::StringArray& arguments)
    {
        juce::File (arguments[16]).getChildFile ("finished.tmp").replaceWithText ("finished\n");
    }

    struct JobFixture : public ::testing::Test
    {
        TemporaryHome home;
        InstallerLookAndFeel lookAndFeel;
        juce::MemoryBlock payload = makeSmallPayload();
        std::unique_ptr<InstallerComponent> page = std::make_unique<InstallerComponent>();
        // Points at the platform the job now owns. It stays valid only until the page is replaced,
        // and prepareJob repoints it.
        FakePlatform* platform = nullptr;

        JobFixture()
        {
            prepareJob();
            pumpMessages();
        }

        /** Gives the page's job the stand-in platform, the small payload and a short poll. */
        void prepareJob()
        {
            auto fake = std::make_unique<FakePlatform>();
            // Places the work folder under the temporary home, so every run writes there and not
            // into the real home.
            fake->temporaryFolder = home.getFolder().getChildFile (".cache/TobriDemoInstaller");
            fake->script = writeMarker;
            platform = fake.get();
            job().setPlatform (std::move (fake));
            job().setPayload (payload.getData(), payload.getSize());
            // A 1 ms poll keeps the 78-poll timeout test quick.
            job().setCompletionPollInterval (1);
        }

        // The page is destroyed in the body, so it is gone before the default look and feel is
        // cleared and before the fixture's members are destroyed.
        ~JobFixture() override
        {
            page.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        InstallThread& job() { return page->getInstallThread(); }
        InstallerComponent::Arguments& arguments() { return page->getArguments(); }
        juce::String errors() { return page->getInstallErrors(); }
        juce::String tempPath() const { return platform->temporaryFolder.getFullPathName(); }

        /** Runs the job on its own thread, as runThread does, and waits for it. */
        void runJob()
        {
            job().startThread();
            // Waits up to 20 s; if the thread is still running, the test stops here.
            ASSERT_TRUE (job().waitForThreadToExit (20000));
        }

        // Adds rows until there are at least as many as given, and leaves any extra rows as they
        // are. Format id 1 yields a component bundle, 2 a VST bundle, and 0 no format. The values
        // are set without notifications so no handlers run.
        void setRows (std::initializer_list<std::pair<const char*, int>> rows)
        {
            while (page->getPluginSelectors().size() < (int) rows.size())
                page->addPluginRow();

            int i = 0;
            for (auto& [folder, id] : rows)
            {
                auto& row = page->getPluginSelectors().getReference (i++);
                row.dirEditor->setText (folder, false);
                row.formatBox->setSelectedId (id, juce::dontSendNotification);
            }
        }
    };
} // namespace

TEST_F (JobFixture, FillsTheArgumentRecordAndPassesSeventeenArguments)
{
    page->getStandaloneDirEditor().setText ("/Applications", false);
    setRows ({ { "/Library/Audio/Plug-Ins/Components", 1 }, { "/Library/Audio/Plug-Ins/VST/", 2 } });
    runJob();

    const auto docs = home.getFolder().getFullPathName() + "/Documents/Marquent Audio/Tobri/";
    const auto& a = arguments();
    EXPECT_EQ (a.documentsDir, docs);
    EXPECT_EQ (a.srcPluginFiles, tempPath() + "/Tobri.component|" + tempPath() + "/Tobri.vst");
    EXPECT_EQ (a.dstPluginFiles, "/Library/Audio/Plug-Ins/Components/Tobri.component|/Library/Audio/Plug-Ins/VST/Tobri.vst");
    EXPECT_EQ (a.srcAppFile, tempPath() + "/Tobri.app");
    EXPECT_EQ (a.dstAppFile, "/Applications/Tobri.app");
    EXPECT_EQ (a.srcIppLibFile, tempPath() + "/libipp_tqx.dylib");
    EXPECT_EQ (a.dstIppLibFile, "/usr/local/lib/libipp_tqx.dylib");
    EXPECT_EQ (a.srcSettingsFile, tempPath() + "/com.marquentaudio.Tobri.xml");
    EXPECT_EQ (a.dstSettingsFile, home.getPropertiesFile().getFullPathName());
    EXPECT_EQ (a.srcPresetsDir, tempPath() + "/data/presets");
    EXPECT_EQ (a.dstPresetsDir, docs + "presets");
    EXPECT_EQ (a.srcMeshDir, tempPath() + "/data/mesh");
    EXPECT_EQ (a.dstMeshDir, docs + "mesh");
    EXPECT_EQ (a.srcTutDir, tempPath() + "/data/tutorials");
    EXPECT_EQ (a.dstTutDir, docs + "tutorials");

    ASSERT_EQ (platform->launches, 1);
    EXPECT_EQ (platform->launchedScript.getFullPathName(), tempPath() + "/installScript.sh");
    EXPECT_TRUE (platform->scriptWasExecutable);
    // The 17 fixed arguments are followed by one "name=digest" pair for each of the five
    // installable roots.
    ASSERT_EQ (platform->launchedArguments.size(), 17 + 5);
    EXPECT_EQ (platform->launchedArguments[15], "tester");
    EXPECT_EQ (platform->launchedArguments[16], tempPath());
    // Only the first 15 are checked against the record, because positions 15 and 16 carry the user
    // name and work folder checked above.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (platform->launchedArguments[i], a.toStringArray()[i]) << i;

    // After the 17: the digest of each item root may install, as the archive holds it.
    const juce::String script ("content of installScript.sh");
    EXPECT_TRUE (platform->launchedArguments.contains ("installScript.sh="
                                                       + PayloadArchive::computeSha256 (script.toRawUTF8(), script.getNumBytesAsUTF8())));
    juce::StringArray items;
    for (int i = 17; i < platform->launchedArguments.size(); ++i)
        items.add (platform->launchedArguments[i].upToFirstOccurrenceOf ("=", false, false));
    // sort (true) ignores case, which puts "installScript.sh" and "libipp_tqx.dylib" ahead of the
    // bundles in the expected string.
    items.sort (true);
    EXPECT_EQ (items.joinIntoString (" "), "installScript.sh libipp_tqx.dylib Tobri.app Tobri.component Tobri.vst");

    // A clean run leaves nothing behind and reports nothing.
    EXPECT_EQ (errors(), "");
    EXPECT_FALSE (platform->temporaryFolder.exists());
    EXPECT_EQ (job().getLastProgress(), 1.0);
}

TEST_F (JobFixture, ShortFoldersAndEmptyRowsFollowTheRules)
{
    struct Case
    {
        const char* name;
        const char* standalone;
        std::vector<const char*> rows;
        const char* expectedDstPlugins;
        const char* expectedDstApp;
        std::vector<std::pair<const char*, const char*>> expectedKeys;
    };

    // Each row gets format 1. Taken together, the cases show that a folder must be longer than one
    // character, that it gains a trailing slash, and that its property key counts from the row's
    // position, so a kept second row is stored as PluginInstallDir2. An empty row adds a separator
    // except in first place, which is why "/a" then "" ends in "|" while "" then "/y" does not
    // begin with one.
    const Case cases[] = {
        { "empty standalone folder", "", { "/p" }, "/p/Tobri.component|", "", { { "InstallDir", "/" }, { "PluginInstallDir", "/p/" } } },
        { "two-character folder is kept", "/A", { "/a", "" }, "/a/Tobri.component|", "/A/Tobri.app", { { "PluginInstallDir", "/a/" } } },
        { "one-character folder is skipped", "/A", { "a", "/q" }, "/q/Tobri.component", "/A/Tobri.app", { { "PluginInstallDir2", "/q/" }, { "PluginTypeB", "AU" } } },
        { "last row empty leaves a trailing separator", "/A", { "/x", "/y", "" }, "/x/Tobri.component|/y/Tobri.component|", "/A/Tobri.app", { { "PluginInstallDir", "/x/" }, { "PluginInstallDir2", "/y/" } } },
        { "three filled rows", "/A", { "/x", "/y", "/z" }, "/x/Tobri.component|/y/Tobri.component|/z/Tobri.component", "/A/Tobri.app", { { "PluginInstallDir3", "/z/" }, { "PluginTypeC", "AU" } } },
        { "first row empty", "/A", { "", "/y", "/z" }, "/y/Tobri.component|/z/Tobri.component", "/A/Tobri.app", { { "PluginInstallDir2", "/y/" }, { "PluginTypeB", "AU" }, { "PluginInstallDir3", "/z/" } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        page = std::make_unique<InstallerComponent>();
        // A fresh page and platform for each case, so no row, property or recorded launch carries
        // over.
        prepareJob();

        page->getStandaloneDirEditor().setText (c.standalone, false);
        while (page->getPluginSelectors().size() < (int) c.rows.size())
            page->addPluginRow();
        // Walks every row on the page, including any beyond the case's list, and empties the extra
        // ones so they cannot add folders.
        for (int i = 0; i < page->getPluginSelectors().size(); ++i)
        {
            auto& row = page->getPluginSelectors().getReference (i);
            row.dirEditor->setText (i < (int) c.rows.size() ? c.rows[(size_t) i] : "", false);
            row.formatBox->setSelectedId (1, juce::dontSendNotification);
        }

        runJob();
        EXPECT_EQ (arguments().dstPluginFiles, juce::String (c.expectedDstPlugins));
        EXPECT_EQ (arguments().dstAppFile, juce::String (c.expectedDstApp));

        // With no standalone folder, the app and the IPP library are both left out, on the source
        // side as well as the destination side.
        if (*c.expectedDstApp == 0)
        {
            EXPECT_EQ (arguments().srcAppFile, "");
            EXPECT_EQ (arguments().srcIppLibFile, "");
            EXPECT_EQ (arguments().dstIppLibFile, "");
        }

        for (auto& [key, value] : c.expectedKeys)
            EXPECT_EQ (page->getProperty (key, "<missing>"), juce::String (value)) << key;

        if (juce::String (c.name) == "one-character folder is skipped")
        {
            EXPECT_EQ (page->getProperty ("PluginInstallDir", "<missing>"), "<missing>");
        }
    }
}

TEST_F (JobFixture, EveryAnswerOfThePromptGivesItsReport)
{
    const juce::String refused = "Authentication failed. Not enough privileges to run installation script.\n";
    const juce::String noTool = "No way to obtain administrator rights was found: run this installer as root "
                                "(for example with sudo), or install the system's pkexec, and try again.\n";

    struct Case
    {
        const char* name;
        int rightStatus, launchStatus;
        juce::String expected;
    };

    // The code in each message is the launch status's own value; for example rightDenied is
    // reported as 2. Only a refused or missing right adds the "Authentication failed" line, and
    // only noElevationTool adds the advice about gaining root.
    const Case cases[] = {
        { "right refused up front, the launch still tried", InstallPlatform::rightDenied, InstallPlatform::success, refused },
        { "right refused and launch failed", InstallPlatform::rightDenied, InstallPlatform::rightDenied,
          refused + "Install script failed to execute with code: 2\n" },
        { "prompt at the launch refused", InstallPlatform::success, InstallPlatform::rightDenied,
          refused + "Install script failed to execute with code: 2\n" },
        { "prompt at the launch dismissed", InstallPlatform::success, InstallPlatform::rightCancelled,
          refused + "Install script failed to execute with code: 3\n" },
        { "no way to elevate", InstallPlatform::noElevationTool, InstallPlatform::noElevationTool,
          refused + "Install script failed to execute with code: 4\n" + noTool },
        { "script could not start", InstallPlatform::success, InstallPlatform::launchFailed,
          "Install script failed to execute with code: 5\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The same platform serves every case, so launches are counted relative to the count
        // before the run.
        const auto launchesBefore = platform->launches;
        platform->rightStatus = c.rightStatus;
        platform->launchStatus = c.launchStatus;

        runJob();
        EXPECT_EQ (platform->launches, launchesBefore + 1) << "the launch is always tried";
        EXPECT_EQ (errors(), c.expected);
        EXPECT_TRUE (platform->temporaryFolder.isDirectory()) << "an error keeps the folder";

        // If the launch did not succeed, the job must not poll for the marker at all.
        if (c.launchStatus != InstallPlatform::success)
        {
            EXPECT_EQ (job().getCompletionPolls(), 0) << "a script that never started is not waited for";
        }
    }
}

TEST_F (JobFixture, CancelWhileThePromptIsUpReturnsAndStartsNothing)
{
    std::atomic<bool> promptUp { false };
    // Simulates a prompt that stays open until the job's abandon check turns true, polling every 5
    // ms, and then reports launchAbandoned. That means the job's thread-exit signal has to reach
    // shouldAbandon.
    platform->prompt = [&promptUp] (const std::function<bool()>& shouldAbandon)
    {
        promptUp = true;

        while (! shouldAbandon())
            juce::Thread::sleep (5);

        return (int) InstallPlatform::launchAbandoned;
    };

    job().startThread();

    // Waits up to 2000 × 5 ms = 10 s for the prompt to appear before cancelling, so the cancel
    // really happens while the prompt is up.
    for (int i = 0; i < 2000 && ! promptUp; ++i)
        juce::Thread::sleep (5);

    ASSERT_TRUE (promptUp);
    job().signalThreadShouldExit();
    ASSERT_TRUE (job().waitForThreadToExit (5000)) << "the prompt's wait did not notice the cancel";
    EXPECT_EQ (platform->launches, 0) << "a script started after the cancel";
    // An abandoned prompt is not reported as an error.
    EXPECT_EQ (errors(), "");

    // The next "Accept and install" asks again and installs.
    platform->prompt = nullptr;
    runJob();
    EXPECT_EQ (platform->launches, 1);
    EXPECT_EQ (errors(), "");
    EXPECT_FALSE (platform->temporaryFolder.exists());
}

TEST_F (JobFixture, AMarkerThatIsThereAtOnceEndsTheWaitAtOnce)
{
    runJob();
    // writeMarker runs during the launch, so the first poll already sees the marker.
    EXPECT_EQ (job().getCompletionPolls(), 1);
    EXPECT_EQ (job().getLastProgress(), 1.0);
}

TEST_F (JobFixture, AMarkerThatNeverComesEndsTheWaitAfter78PollsAndKeepsTheFolder)
{
    // With no script, no marker is ever written during this run.
    platform->script = nullptr;
    // A marker left by an earlier run must not end this run's wait.
    platform->temporaryFolder.createDirectory();
    platform->temporaryFolder.getChildFile ("finished.tmp").replaceWithText ("finished\n");

    runJob();
    EXPECT_FALSE (platform->markerExistedAtLaunch);
    EXPECT_EQ (job().getCompletionPolls(), 78);
    EXPECT_NEAR (job().getLastProgress(), 0.99519, 0.00001);
    // A timeout keeps the folder with its unpacked files and names the folder in the report.
    EXPECT_EQ (errors(), "The install script did not finish in time; its files stay in " + tempPath() + "\n");
    EXPECT_TRUE (platform->temporaryFolder.getChildFile ("installScript.sh").existsAsFile());
}

TEST_F (JobFixture, TheScriptsErrorsAreCollectedAndKeepTheFolder)
{
    platform->script = [] (const juce::StringArray& arguments)
    {
        // The line ending is written as "\n" so the report matches the expected text exactly.
        juce::File (arguments[16]).getChildFile ("errorFile.txt").replaceWithText ("Settings file does not exist\n", false, false, "\n");
        writeMarker (arguments);
    };

    // A stale error file from an earlier run is deleted before the launch.
    platform->temporaryFolder.createDirectory();
    // If the job did not delete this before the launch, "old error" would show up in the report.
    platform->temporaryFolder.getChildFile ("errorFile.txt").replaceWithText ("old error\n");

    runJob();
    EXPECT_EQ (errors(), "Settings file does not exist\n");
    EXPECT_TRUE (platform->temporaryFolder.isDirectory());
}

TEST_F (JobFixture, CancellingDuringTheWaitStopsAtOnceAndASecondRunStartsClean)
{
    setRows ({ { "/x", 1 }, { "/y", 2 } });
    // Cancels from inside the launch, so the job must skip the marker wait, the error-file read
    // and the clean-up.
    platform->script = [this] (const juce::StringArray& arguments)
    {
        juce::File (arguments[16]).getChildFile ("errorFile.txt").replaceWithText ("from the script\n");
        job().signalThreadShouldExit();
    };

    runJob();
    EXPECT_EQ (job().getCompletionPolls(), 0);
    EXPECT_EQ (errors(), "") << "no error-file read after a cancel";
    EXPECT_TRUE (platform->temporaryFolder.isDirectory()) << "no clean-up after a cancel";

    platform->script = writeMarker;
    runJob();
    // On the second run, row 1 (format 1) and row 2 (format 2) each appear once, so lists built by
    // the cancelled run are not appended to.
    EXPECT_EQ (arguments().dstPluginFiles, "/x/Tobri.component|/y/Tobri.vst") << "lists are not doubled";
    EXPECT_EQ (errors(), "");
    EXPECT_FALSE (platform->temporaryFolder.exists());
}

TEST_F (JobFixture, ACorruptArchiveIsReported)
{
    {
        PayloadArchive archive (payload.getData(), payload.getSize());
        const auto& first = archive.getEntries().getReference (0);
        // 30 is the fixed size of a zip local file header, so the flipped byte lies just past the
        // entry's name, inside its stored data when no extra field follows. The archive object
        // goes out of scope before the run.
        static_cast<char*> (payload.getData())[first.localHeaderOffset + 30 + (size_t) first.name.length() + 2] ^= 0x7f;
    }
    runJob();
    EXPECT_TRUE (errors().startsWith ("Could not decompress files to " + tempPath() + "\n")) << errors();

    const char garbage[] = "this is not a zip archive at all";
    // sizeof includes the closing null byte, so all of the text is given as the payload.
    job().setPayload (garbage, sizeof (garbage));
    runJob();
    EXPECT_TRUE (errors().startsWith ("Could not decompress files to " + tempPath() + "\n")) << errors();
}

TEST_F (JobFixture, ARowWithoutABundleFormatIsNeverPassedToTheScript)
{
    page->setProperty ("PluginTypeB", "aax");
    // Row 2 has format 0, so it is reported and skipped, but its empty place still leaves a
    // trailing separator.
    setRows ({ { "/x", 1 }, { "/y", 0 } });
    runJob();

    EXPECT_EQ (arguments().dstPluginFiles, "/x/Tobri.component|");
    EXPECT_EQ (errors(), "No plugin format is selected for the plugin directory /y/\n");
    EXPECT_EQ (page->getProperty ("PluginTypeB", ""), "aax") << "the stored choice is kept";
    EXPECT_EQ (page->getProperty ("PluginInstallDir2", "<missing>"), "<missing>");
}

TEST_F (JobFixture, WithoutItsWorkFolderTheJobStartsNothing)
{
    platform->refuseFolder = true;
    runJob();
    EXPECT_EQ (errors(), "Could not decompress files to " + tempPath() + "\n");
    EXPECT_EQ (platform->launches, 0);
    // The argument record is never filled when the work folder cannot be made.
    EXPECT_EQ (arguments().srcSettingsFile, "");
}

TEST_F (JobFixture, AHalfUnpackedItemIsNeverGivenToTheScript)
{
    {
        PayloadArchive archive (payload.getData(), payload.getSize());

        for (auto& entry : archive.getEntries())
            if (entry.name == "Tobri.vst/Contents/MacOS/Tobri")
                static_cast<char*> (payload.getData())[entry.localHeaderOffset + 30 + (size_t) entry.name.length() + 2] ^= 0x55;
    }

    bool vstThere = true, componentThere = false;
    platform->script = [&] (const juce::StringArray& arguments)
    {
        // Checked at launch time: the damaged bundle's root must already be gone by then, while
        // the intact component must be there in full.
        vstThere = platform->temporaryFolder.getChildFile ("Tobri.vst").exists();
        componentThere = platform->temporaryFolder.getChildFile ("Tobri.component/Contents/MacOS/Tobri").existsAsFile();
        writeMarker (arguments);
    };

    setRows ({ { "/x", 1 }, { "/y", 2 } });
    runJob();
    EXPECT_TRUE (errors().startsWith ("Could not decompress files to " + tempPath() + "\n")) << errors();
    EXPECT_FALSE (vstThere) << "the script would have replaced a working bundle with a broken one";
    EXPECT_TRUE (componentThere);
    EXPECT_EQ (arguments().srcPluginFiles, tempPath() + "/Tobri.component|" + tempPath() + "/Tobri.vst")
        << "the script reports the missing source and leaves its destination alone";
    EXPECT_FALSE (platform->launchedArguments.joinIntoString ("\n").contains ("Tobri.vst=")) << "no digest for a damaged item";
}

TEST_F (JobFixture, AnEarlierScriptThatStillRunsKeepsItsWorkFolder)
{
    platform->earlierScriptRunning = true;
    const auto log = platform->temporaryFolder.getChildFile ("install.txt");
    platform->temporaryFolder.createDirectory();
    log.replaceWithText ("the earlier run's log");

    runJob();
    EXPECT_EQ (errors(), "An earlier installation is still running; wait until it has finished, then try again.\n");
    EXPECT_EQ (platform->launches, 0);
    EXPECT_EQ (log.loadFileAsString(), "the earlier run's log");
    // The one remaining child is the earlier run's log, so nothing was unpacked and nothing was
    // deleted.
    EXPECT_EQ (platform->temporaryFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing unpacked";
}

TEST_F (JobFixture, AnUnreadablePreferencesFileIsKeptBesideIt)
{
    const auto preferences = home.getPropertiesFile();
    const auto backup = preferences.getSiblingFile (preferences.getFileName() + ".unreadable");

    // The first text can be read as properties and the second cannot. Only the unreadable one
    // should be copied, unchanged, to the ".unreadable" sibling.
    for (auto* text : { "<TobriProperties InstallDir=\"/x/\"/>", "not a document <" })
    {
        SCOPED_TRACE (text);
        preferences.getParentDirectory().createDirectory();
        preferences.replaceWithText (text);
        // Removes the copy from the previous pass, so this pass's check sees only what this run
        // did.
        backup.deleteFile();

        page = std::make_unique<InstallerComponent>();
        prepareJob();
        runJob();

        const auto readable = juce::String (text).startsWith ("<Tobri");
        EXPECT_EQ (backup.existsAsFile(), ! readable);

        if (! readable)
        {
            EXPECT_EQ (backup.loadFileAsString(), text);
        }
    }
}
