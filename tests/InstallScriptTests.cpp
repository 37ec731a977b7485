/*
 * Runs the real installScript.sh from the source tree against a payload laid out in a temporary
 * folder, then checks what lands at each destination. ScriptFixture copies the script into a work
 * folder beside small bundles, a library, a settings file and data folders, and passes 17
 * positional arguments. Results are read back from errorFile.txt, install.txt and finished.tmp,
 * which the script leaves in the work folder. UserScriptFixture runs only as root: it gives the
 * home and work folder to "nobody" and appends PayloadArchive digests of a zip of the work folder.
 * The last test packs a real-shaped bundle with build-payload.sh and compares it after
 * installation.
 */
#include "TestHelpers.h"

#include "Engine/PayloadArchive.h"

#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The script under test comes from the source tree and is copied fresh into every work folder
    // by SetUp.
    const juce::File scriptSource (TOBRI_SOURCE_DIR "/payload/installScript.sh");

    // The output of `id -un` with its newline trimmed; as the user argument it lets the ownership
    // steps run without root.
    juce::String currentUser()
    {
        juce::String output;
        runProgram ({ "id", "-un" }, &output);
        return output.trim();
    }

    /** A payload unpacked into a work folder and a set of destinations, all inside one
        temporary folder, with the script's 17 arguments pointing at them.
    */
    struct ScriptFixture : public ::testing::Test
    {
        // The spaces in these names put a blank into every path the script receives.
        TemporaryFolder root { "tobri script" };
        juce::File work = root / "work folder";
        // Passed with a trailing "/"; the preset, mesh and tutorial destinations are formed by
        // appending to that string.
        juce::File docs = root / "Documents/Marquent Audio/Tobri";
        // By index: 0 docs; 1 and 2 the "|"-joined plug-in sources and destinations, paired by
        // position; 3 and 4 the application; 5 and 6 the library; 7 and 8 the settings; 9 to 14
        // the preset, mesh and tutorial folders; 15 the user; 16 the work folder. Tests change
        // single entries by index before run().
        juce::StringArray arguments;

        void SetUp() override
        {
            work.createDirectory();

            // The page creates the plug-in folders before the job runs.
            (root / "Plug-Ins/Components").createDirectory();
            (root / "Plug-Ins/VST").createDirectory();

            makeBundle ("Tobri.component");
            makeBundle ("Tobri.vst");
            makeBundle ("Tobri.app");
            write ("libipp_tqx.dylib", "library");
            write ("data/presets/Bell_001.tqx", "bell 1");
            write ("data/presets/Gong_001.tqx", "gong 1");
            write ("data/mesh/Plates/Thin Plates/m01.msh", "mesh");
            write ("data/tutorials/01 Getting Started.txt", "tutorial");
            write ("com.marquentaudio.Tobri.xml", "<TobriProperties/>");
            scriptSource.copyFileTo (work.getChildFile ("installScript.sh"));
            // The script is run directly, not through a shell, so it needs its execute bit; a
            // failed chmod stops SetUp.
            ASSERT_EQ (chmod (work.getChildFile ("installScript.sh").getFullPathName().toRawUTF8(), 0755), 0);

            const auto docsPath = docs.getFullPathName() + "/";
            arguments = { docsPath,
                          src ("Tobri.component") + "|" + src ("Tobri.vst"),
                          dst ("Plug-Ins/Components/Tobri.component") + "|" + dst ("Plug-Ins/VST/Tobri.vst"),
                          src ("Tobri.app"), dst ("Applications/Tobri.app"),
                          src ("libipp_tqx.dylib"), dst ("usr/local/lib/libipp_tqx.dylib"),
                          src ("com.marquentaudio.Tobri.xml"), dst ("home/.config/Preferences/com.marquentaudio.Tobri.xml"),
                          src ("data/presets"), docsPath + "presets",
                          src ("data/mesh"), docsPath + "mesh",
                          src ("data/tutorials"), docsPath + "tutorials",
                          currentUser(), work.getFullPathName() };
        }

        juce::String src (const juce::String& relative) const { return work.getChildFile (relative).getFullPathName(); }
        // Destinations resolve against the temporary root, so every install stays inside it.
        juce::String dst (const juce::String& relative) const { return (root / relative).getFullPathName(); }

        // Creates the parent first, so nested paths such as data/mesh/Plates/Thin Plates/m01.msh
        // take a single call.
        void write (const juce::String& relative, const juce::String& text) const
        {
            const auto file = work.getChildFile (relative);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text);
        }

        void makeBundle (const juce::String& name) const
        {
            write (name + "/Contents/Info.plist", "<plist/>");
            write (name + "/Contents/MacOS/Tobri", "binary of " + name);
        }

        int run()
        {
            juce::StringArray commandLine (work.getChildFile ("installScript.sh").getFullPathName());
            commandLine.addArray (arguments);
            // The captured output goes to output for failure messages; tests compare the returned
            // value with 0 as the script's exit status.
            return runProgram (commandLine, &output);
        }

        juce::StringArray errorLines() const
        {
            // Empty lines are dropped, so an empty or missing errorFile.txt gives an empty array.
            auto lines = juce::StringArray::fromLines (work.getChildFile ("errorFile.txt").loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

        juce::String log() const { return work.getChildFile ("install.txt").loadFileAsString(); }

        static int mode (const juce::File& file)
        {
            struct stat info = {};
            // stat follows links; a failed stat leaves info zeroed and the mode reads 0. The 07777
            // mask keeps permission, setuid, setgid and sticky bits and drops the file type.
            stat (file.getFullPathName().toRawUTF8(), &info);
            return (int) (info.st_mode & 07777);
        }

        juce::String output;
    };
} // namespace

TEST_F (ScriptFixture, InstallsEverythingIntoEmptyDestinations)
{
    ASSERT_EQ (run(), 0) << output;
    EXPECT_TRUE (errorLines().isEmpty()) << errorLines().joinIntoString ("\n");
    EXPECT_EQ (work.getChildFile ("finished.tmp").loadFileAsString(), "finished\n");

    // The plug-ins are checked by content, proving each bundle reached the destination paired with
    // it.
    EXPECT_EQ ((root / "Plug-Ins/Components/Tobri.component/Contents/MacOS/Tobri").loadFileAsString(), "binary of Tobri.component");
    EXPECT_EQ ((root / "Plug-Ins/VST/Tobri.vst/Contents/MacOS/Tobri").loadFileAsString(), "binary of Tobri.vst");
    EXPECT_EQ ((root / "Applications/Tobri.app/Contents/MacOS/Tobri").loadFileAsString(), "binary of Tobri.app");
    EXPECT_EQ ((root / "usr/local/lib/libipp_tqx.dylib").loadFileAsString(), "library");
    EXPECT_EQ ((root / "home/.config/Preferences/com.marquentaudio.Tobri.xml").loadFileAsString(), "<TobriProperties/>");
    EXPECT_EQ (docs.getChildFile ("presets/Bell_001.tqx").loadFileAsString(), "bell 1");
    EXPECT_EQ (docs.getChildFile ("mesh/Plates/Thin Plates/m01.msh").loadFileAsString(), "mesh");
    EXPECT_EQ (docs.getChildFile ("tutorials/01 Getting Started.txt").loadFileAsString(), "tutorial");

    // What is moved leaves the work folder; what is copied stays until the job cleans up.
    EXPECT_FALSE (work.getChildFile ("Tobri.app").exists());
    EXPECT_FALSE (work.getChildFile ("libipp_tqx.dylib").exists());
    // The application and library leave the work folder; the plug-in bundles are still there.
    EXPECT_TRUE (work.getChildFile ("Tobri.vst").isDirectory());

    // Execute bits, the user's presets folder and the settings file's mode.
    EXPECT_EQ (mode (root / "Plug-Ins/VST/Tobri.vst/Contents/MacOS/Tobri") & 0111, 0111);
    EXPECT_EQ (mode (root / "Applications/Tobri.app/Contents/MacOS/Tobri") & 0111, 0111);
    EXPECT_EQ (mode (root / "usr/local/lib/libipp_tqx.dylib") & 0111, 0111);
    EXPECT_TRUE (docs.getChildFile ("presets/user").isDirectory());
    // The user presets folder, the settings file and the mesh subfolder are expected at exactly
    // 0777.
    EXPECT_EQ (mode (docs.getChildFile ("presets/user")), 0777);
    EXPECT_EQ (mode (root / "home/.config/Preferences/com.marquentaudio.Tobri.xml"), 0777);
    EXPECT_EQ (mode (docs.getChildFile ("mesh/Plates")), 0777);

    const auto lines = juce::StringArray::fromLines (log());
    EXPECT_TRUE (lines.contains ("Creating documents directory"));
    EXPECT_TRUE (lines.contains ("Changing docs directory owner to " + currentUser()));
    EXPECT_TRUE (lines.contains ("Removing plugin " + dst ("Plug-Ins/VST/Tobri.vst")));
    EXPECT_TRUE (lines.contains ("Copying plugin \"" + src ("Tobri.vst") + "\" to destination"));
    // The expected text has two spaces after "to", matching the script's line exactly.
    EXPECT_TRUE (lines.contains ("Changing presets directory owner to  " + currentUser()));
    EXPECT_TRUE (lines.contains ("Creating usr/local/lib directory"));
}

TEST_F (ScriptFixture, LogsAHeaderLineForEveryArgument)
{
    // Three blanks inside one argument, to show that the header folds them.
    arguments.set (15, "some   user");
    ASSERT_EQ (run(), 0);

    const char* const labels[] = { "docs: ", "src plugins: ", "dst plugins: ", "src app: ", "dst app: ", "src lib: ",
                                   "dst lib: ", "src settings: ", "dst settings: ", "src preset dir: ", "dst preset dir: ",
                                   "src mesh dir: ", "dst mesh dir: ", "src tut dir: ", "dst tut dir: ", "user: ",
                                   "decomp dir: " };
    const auto lines = juce::StringArray::fromLines (log());
    ASSERT_GE (lines.size(), 17);

    for (int i = 0; i < 17; ++i)
    {
        // The value is folded as an unquoted echo would: runs of blanks become one.
        const auto folded = juce::StringArray::fromTokens (arguments[i], " ", {});
        auto words = folded;
        words.removeEmptyStrings();
        // The labels end in ": " and one more space is joined on, so "some   user" is expected as
        // "user:  some user".
        EXPECT_EQ (lines[i], juce::String (labels[i]) + " " + words.joinIntoString (" ")) << i;
    }

    EXPECT_EQ (lines[15], "user:  some user");
}

TEST_F (ScriptFixture, AnExistingBundleIsReplacedWholeAndContentIsMerged)
{
    const auto oldBundle = root / "Plug-Ins/VST/Tobri.vst";
    (oldBundle.getChildFile ("Contents/Stale.txt")).create();
    (root / "Applications/Tobri.app/Contents/Old.txt").create();
    docs.getChildFile ("presets/Mine.tqx").create();
    // An older copy of a shipped preset, which the install has to overwrite.
    docs.getChildFile ("presets/Bell_001.tqx").replaceWithText ("old bell");
    docs.getChildFile ("mesh/Other/keep.msh").create();

    ASSERT_EQ (run(), 0);
    EXPECT_TRUE (errorLines().isEmpty()) << errorLines().joinIntoString ("\n");
    // The stale file vanishing while the new binary exists shows the bundle was replaced as a
    // whole, whereas presets and mesh keep the user's own files.
    EXPECT_FALSE (oldBundle.getChildFile ("Contents/Stale.txt").exists());
    EXPECT_TRUE (oldBundle.getChildFile ("Contents/MacOS/Tobri").existsAsFile());
    EXPECT_FALSE ((root / "Applications/Tobri.app/Contents/Old.txt").exists());
    EXPECT_TRUE (docs.getChildFile ("presets/Mine.tqx").existsAsFile());
    EXPECT_EQ (docs.getChildFile ("presets/Bell_001.tqx").loadFileAsString(), "bell 1");
    EXPECT_TRUE (docs.getChildFile ("mesh/Other/keep.msh").existsAsFile());
}

TEST_F (ScriptFixture, PluginListsWithAndWithoutATrailingSeparator)
{
    for (auto trailing : { false, true })
    {
        SCOPED_TRACE (trailing);
        (root / "Plug-Ins/Components/Tobri.component").deleteRecursively();
        (root / "Plug-Ins/VST/Tobri.vst").deleteRecursively();
        work.getChildFile ("errorFile.txt").deleteFile();
        arguments.set (1, src ("Tobri.component") + "|" + src ("Tobri.vst") + (trailing ? "|" : ""));
        arguments.set (2, dst ("Plug-Ins/Components/Tobri.component") + "|" + dst ("Plug-Ins/VST/Tobri.vst") + (trailing ? "|" : ""));

        ASSERT_EQ (run(), 0);
        EXPECT_TRUE ((root / "Plug-Ins/Components/Tobri.component").isDirectory());
        EXPECT_TRUE ((root / "Plug-Ins/VST/Tobri.vst").isDirectory());
        // The second run finds the moved application and library gone; no line is about a plug-in.
        EXPECT_FALSE (errorLines().joinIntoString ("\n").containsIgnoreCase ("plugin")) << errorLines().joinIntoString ("\n");
        // An empty entry after the trailing "|" would log "Removing plugin " with no path.
        EXPECT_FALSE (log().contains ("Removing plugin \n"));
    }
}

TEST_F (ScriptFixture, AMissingVst3SourceIsReportedAndItsDestinationKept)
{
    const auto existing = root / "Plug-Ins/VST/Tobri.vst3/Contents/keep.txt";
    existing.create();
    // The first pair names a source that was never unpacked; the second is valid.
    arguments.set (1, src ("Tobri.vst3") + "|" + src ("Tobri.vst"));
    arguments.set (2, dst ("Plug-Ins/VST/Tobri.vst3") + "|" + dst ("Plug-Ins/VST/Tobri.vst"));

    ASSERT_EQ (run(), 0);
    EXPECT_EQ (errorLines().joinIntoString ("\n"), "Plugin file \"" + src ("Tobri.vst3") + "\" does not exist!");
    // The destination of the missing source is left untouched, and the valid pair is still
    // installed.
    EXPECT_TRUE (existing.existsAsFile());
    EXPECT_TRUE ((root / "Plug-Ins/VST/Tobri.vst").isDirectory());
}

TEST_F (ScriptFixture, NoPluginsAndNoSourcesGiveFiveErrorLinesAndTheMarker)
{
    for (auto* relative : { "Tobri.app", "libipp_tqx.dylib", "com.marquentaudio.Tobri.xml", "data" })
        work.getChildFile (relative).deleteRecursively();

    // Empty plug-in lists and an empty application source, with data gone, so the preset, mesh and
    // tutorial sources are missing too.
    arguments.set (1, {});
    arguments.set (2, {});
    arguments.set (3, {});

    ASSERT_EQ (run(), 0);
    // Exactly these five lines in this order; the texts are compared as the script writes them,
    // spelling included.
    EXPECT_EQ (errorLines(), juce::StringArray ({ "Source app file \"\" does not exist!",
                                                  "Dsp library file doest not exist",
                                                  "Settings file does not exist",
                                                  "Preset source directory does not exist",
                                                  "Tutorial source directory does not exist" }));
    EXPECT_TRUE (work.getChildFile ("finished.tmp").existsAsFile());
    // Empty plug-in lists make the script remove nothing.
    EXPECT_FALSE (log().contains ("Removing plugin"));
}

TEST_F (ScriptFixture, RefusesDestinationsThatAreNotProductBundles)
{
    // A folder of the user's own that a bad destination would have named.
    const auto precious = root / "Plug-Ins/VST/precious.txt";
    precious.create();
    (root / "Applications/Other.app/Contents/keep.txt").create();

    // Four sources paired with four destinations: the VST folder itself, an empty entry, "/" and a
    // real bundle path.
    arguments.set (1, src ("Tobri.vst") + "|" + src ("Tobri.vst") + "|" + src ("Tobri.component") + "|" + src ("Tobri.vst"));
    arguments.set (2, dst ("Plug-Ins/VST") + "||/|" + dst ("Plug-Ins/VST/Tobri.vst"));
    arguments.set (4, dst ("Applications"));

    ASSERT_EQ (run(), 0);
    juce::StringArray expected;
    expected.add ("Refusing to replace \"" + dst ("Plug-Ins/VST") + "\": not a Tobri plugin bundle");
    expected.add ("Refusing to replace \"\": not a Tobri plugin bundle");
    expected.add ("Refusing to replace \"/\": not a Tobri plugin bundle");
    expected.add ("Refusing to replace \"" + dst ("Applications") + "\": not a Tobri application bundle");
    EXPECT_EQ (errorLines(), expected);
    EXPECT_TRUE (precious.existsAsFile());
    EXPECT_TRUE ((root / "Applications/Other.app/Contents/keep.txt").existsAsFile());
    // The good fourth pair is still installed after three refusals.
    EXPECT_TRUE ((root / "Plug-Ins/VST/Tobri.vst").isDirectory()) << "the good entry is still installed";
    // The application destination names the Applications folder itself, so the application is
    // refused and stays in the work folder.
    EXPECT_TRUE (work.getChildFile ("Tobri.app").isDirectory()) << "the refused application was not moved";
}

TEST_F (ScriptFixture, ListsOfDifferentLengthsShiftNoDestination)
{
    arguments.set (1, src ("Tobri.component") + "|" + src ("Tobri.vst"));
    arguments.set (2, dst ("Plug-Ins/Components/Tobri.component"));

    ASSERT_EQ (run(), 0);
    // Two sources against one destination: the first pair is installed and the unmatched source is
    // not moved onto another destination.
    EXPECT_EQ (errorLines().joinIntoString ("\n"), "Plugin lists differ in length (2 sources, 1 destinations): unmatched entries are skipped");
    EXPECT_TRUE ((root / "Plug-Ins/Components/Tobri.component").isDirectory());
    EXPECT_FALSE ((root / "Plug-Ins/VST/Tobri.vst").exists());
}

TEST_F (ScriptFixture, TooFewArgumentsStillEndWithTheMarker)
{
    // Drops the work folder argument, leaving 16.
    arguments.removeRange (16, 1);
    EXPECT_NE (run(), 0);
    // Even with too few arguments the marker and the error are written to the work folder, and the
    // exit status is not 0.
    EXPECT_TRUE (work.getChildFile ("finished.tmp").existsAsFile());
    EXPECT_TRUE (errorLines()[0].contains ("17 arguments"));
    // The documents folder is not created, so the script stopped before installing anything.
    EXPECT_FALSE (docs.exists());
}

//==============================================================================
namespace
{
    // Owner, permission bits and, for a file, its content, compared as one value so that a change
    // to any of them fails an EXPECT_EQ.
    struct Ownership
    {
        unsigned owner = 0, mode = 0;
        juce::String bytes;

        bool operator== (const Ownership& other) const
        {
            return owner == other.owner && mode == other.mode && bytes == other.bytes;
        }
    };

    Ownership ownershipOf (const juce::File& file)
    {
        struct stat info = {};
        // lstat does not follow a final link, so a link reports its own owner and mode rather than
        // its target's.
        lstat (file.getFullPathName().toRawUTF8(), &info);
        return { (unsigned) info.st_uid, (unsigned) (info.st_mode & 07777),
                 file.existsAsFile() ? file.loadFileAsString() : juce::String() };
    }

    /** The script run for a regular user ("nobody"): the home and the work folder are theirs,
        the plug-in, application and library folders root's; the script gets the digests that
        the installer would take from its archive.
    */
    struct UserScriptFixture : public ScriptFixture
    {
        const juce::File home = root / "home";
        // Used when getpwnam finds no "nobody"; the same number is also given as the group by
        // giveToNobody.
        uid_t nobodyId = 65534;
        // Root-owned and mode 0600; tests check that the script never changes it, its folder or
        // that folder's other file.
        juce::File victimFile = root / "victim/secret.txt";
        juce::File victimFolder = root / "victim";

        void SetUp() override
        {
            // Changing owners to another user and installing as root on that user's behalf both
            // need root.
            if (geteuid() != 0)
                GTEST_SKIP() << "needs root";

            ScriptFixture::SetUp();

            if (const auto* nobody = getpwnam ("nobody"))
                nobodyId = nobody->pw_uid;

            // Root's own things, which no step may reach.
            victimFolder.createDirectory();
            ASSERT_TRUE (victimFile.replaceWithText ("root only"));
            chmod (victimFile.getFullPathName().toRawUTF8(), 0600);
            // The temporary root becomes 0755 so that nobody can reach the folders given to it
            // below.
            chmod (root.getFolder().getFullPathName().toRawUTF8(), 0755);

            // The user's home (the documents and the preferences) and work folder.
            (root / "Documents").createDirectory();
            home.getChildFile (".config/Preferences").createDirectory();
            giveToNobody (root / "Documents");
            giveToNobody (home);
            giveToNobody (work);

            arguments.set (15, "nobody");
            // The digests follow the 17 arguments, so this has to run after the user is set.
            addDigests();
        }

        void giveToNobody (const juce::File& file) const
        {
            // A recursive chown to nobody's number as both user and group.
            runProgram ({ "chown", "-R", juce::String ((int) nobodyId) + ":" + juce::String ((int) nobodyId), file.getFullPathName() });
        }

        /** The digests as the installer computes them from its archive: here, of the work folder. */
        void addDigests()
        {
            // Earlier digests are dropped first, so calling this again after the work folder
            // changes replaces the set instead of appending a second one.
            while (arguments.size() > 17)
                arguments.remove (17);

            const auto zip = root / "payload.zip";
            zip.deleteFile();
            // Zipped from inside the work folder so names are relative; -r recurses, -y stores
            // links as links, -q silences. Paths go in as $1 and $2, with "_" as $0, so blanks in
            // them are not split.
            ASSERT_EQ (runProgram ({ "bash", "-c", "cd \"$1\" && zip -qry \"$2\" .", "_", work.getFullPathName(), zip.getFullPathName() }), 0);

            juce::MemoryBlock bytes;
            zip.loadFileAsData (bytes);
            PayloadArchive archive (bytes.getData(), bytes.getSize());
            // The digests PayloadArchive computes for the zipped work folder, with "data" given as
            // its folder argument.
            arguments.addArray (archive.computeItemDigests ({ "data" }));
        }

        /** Every file and folder below the folder that is not nobody's. */
        juce::StringArray notNobodys (const juce::File& folder) const
        {
            juce::StringArray foreign;

            // Hidden entries are left out of the search.
            for (auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true))
                if (ownershipOf (file).owner != (unsigned) nobodyId)
                    foreign.add (file.getFullPathName());

            return foreign;
        }
    };
} // namespace

TEST_F (UserScriptFixture, InstallsAsTheUserAtHomeAndAsRootFromCheckedCopiesElsewhere)
{
    // A framework's links inside the bundles: they arrive as links, and no step follows them.
    for (auto* bundle : { "Tobri.vst", "Tobri.app" })
    {
        const auto framework = work.getChildFile (juce::String (bundle) + "/Contents/Frameworks/F.framework");
        write (juce::String (bundle) + "/Contents/Frameworks/F.framework/Versions/A/F", "framework code");
        // Relative links, as real frameworks use: Versions/Current to A, and F through
        // Versions/Current.
        ASSERT_TRUE (juce::File::createSymbolicLink (framework.getChildFile ("Versions/Current"), "A", true));
        ASSERT_TRUE (juce::File::createSymbolicLink (framework.getChildFile ("F"), "Versions/Current/F", true));
    }
    giveToNobody (work);
    // The links changed the work folder, so its owner and digests are renewed.
    addDigests();

    ASSERT_EQ (run(), 0) << output;
    EXPECT_TRUE (errorLines().isEmpty()) << errorLines().joinIntoString ("\n");
    EXPECT_EQ (work.getChildFile ("finished.tmp").loadFileAsString(), "finished\n");
    // The report files belong to the user although the script ran as root.
    EXPECT_EQ (ownershipOf (work.getChildFile ("finished.tmp")).owner, (unsigned) nobodyId) << "the report files are the user's";

    EXPECT_EQ ((root / "Plug-Ins/VST/Tobri.vst/Contents/MacOS/Tobri").loadFileAsString(), "binary of Tobri.vst");
    EXPECT_EQ ((root / "Applications/Tobri.app/Contents/MacOS/Tobri").loadFileAsString(), "binary of Tobri.app");
    EXPECT_FALSE (work.getChildFile ("Tobri.app").exists()) << "the application leaves the work folder as a move would";

    // The library is root's alone; the bundles are given to the user as before.
    const auto library = ownershipOf (root / "usr/local/lib/libipp_tqx.dylib");
    // The library is root's with mode 0755 and its bytes intact, while the plug-in bundle is
    // handed to the user.
    EXPECT_EQ (library.owner, 0u);
    EXPECT_EQ (library.mode, 0755u);
    EXPECT_EQ (library.bytes, "library");
    EXPECT_EQ (ownershipOf (root / "Plug-Ins/VST/Tobri.vst").owner, (unsigned) nobodyId);

    for (auto* bundle : { "Plug-Ins/VST/Tobri.vst", "Applications/Tobri.app" })
    {
        const auto framework = (root / bundle).getChildFile ("Contents/Frameworks/F.framework");
        // Each link keeps its relative target, and reading through the pair of links reaches the
        // framework's bytes.
        EXPECT_EQ (framework.getChildFile ("Versions/Current").getNativeLinkedTarget(), "A") << bundle;
        EXPECT_EQ (framework.getChildFile ("F").getNativeLinkedTarget(), "Versions/Current/F") << bundle;
        EXPECT_EQ (framework.getChildFile ("F").loadFileAsString(), "framework code") << bundle;
    }

    // Nothing that the install made in the home belongs to root.
    EXPECT_EQ (docs.getChildFile ("presets/Bell_001.tqx").loadFileAsString(), "bell 1");
    EXPECT_EQ (home.getChildFile (".config/Preferences/com.marquentaudio.Tobri.xml").loadFileAsString(), "<TobriProperties/>");
    // No file or folder the install made under Documents or home belongs to anyone but nobody.
    EXPECT_EQ (notNobodys (root / "Documents").joinIntoString ("\n"), "");
    EXPECT_EQ (notNobodys (home).joinIntoString ("\n"), "");
}

TEST_F (UserScriptFixture, NoPlantedLinkLetsRootReachAnythingElse)
{
    const auto victimFolderFile = victimFolder.getChildFile ("keep.txt");
    victimFolderFile.replaceWithText ("keep");

    // Replaces whatever is at the spot with a link to a root-owned target, then changes the link's
    // own owner to nobody with chown -h. An ASSERT here returns from the lambda only.
    const auto link = [this] (const juce::File& at, const juce::File& target)
    {
        at.getParentDirectory().createDirectory();
        at.deleteRecursively();
        ASSERT_TRUE (target.createSymbolicLink (at, true));
        runProgram ({ "chown", "-h", juce::String ((int) nobodyId), at.getFullPathName() });
    };

    struct Case
    {
        const char* name;
        std::function<void()> plant;
    };

    // Each row plants one link where the script, running as root, reads, writes or changes
    // ownership.
    const Case cases[] = {
        { "the presets' user folder", [&] { link (docs.getChildFile ("presets/user"), victimFile); } },
        { "the content folder", [&] { link (docs, victimFolder); } },
        { "the company folder", [&] { link (docs.getParentDirectory(), victimFolder); } },
        { "the preferences folder", [&] { link (home.getChildFile (".config/Preferences"), victimFolder); } },
        { "a bundle in the work folder", [&] { link (work.getChildFile ("Tobri.vst"), victimFolder); } },
        { "the application in the work folder", [&] { link (work.getChildFile ("Tobri.app"), victimFolder); } },
        { "the library in the work folder", [&] { link (work.getChildFile ("libipp_tqx.dylib"), victimFile); } },
        { "the settings copy", [&] { link (work.getChildFile ("com.marquentaudio.Tobri.xml"), victimFile); } },
        { "install.txt", [&] { link (work.getChildFile ("install.txt"), victimFile); } },
        { "errorFile.txt", [&] { link (work.getChildFile ("errorFile.txt"), victimFile); } },
        { "finished.tmp", [&] { link (work.getChildFile ("finished.tmp"), victimFile); } },
    };

    ASSERT_TRUE (victimFile.existsAsFile());
    const auto victimBefore = ownershipOf (victimFile);
    const auto folderBefore = ownershipOf (victimFolder);
    const auto folderFileBefore = ownershipOf (victimFolderFile);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each row starts from a fresh work folder, home and destinations.
        for (auto* relative : { "Documents/Marquent Audio", "home/.config/Preferences", "Plug-Ins/VST/Tobri.vst",
                                "Plug-Ins/Components/Tobri.component", "Applications", "usr" })
            (root / relative).deleteRecursively();

        home.getChildFile (".config/Preferences").createDirectory();
        giveToNobody (home);
        work.deleteRecursively();
        // SetUp runs again, rebuilding the work folder and its digests, before the link is
        // planted, so the planted link is not in the digests.
        SetUp();
        c.plant();

        run();
        EXPECT_EQ (ownershipOf (victimFile), victimBefore);
        EXPECT_EQ (ownershipOf (victimFolder), folderBefore);
        EXPECT_EQ (ownershipOf (victimFolderFile), folderFileBefore);
        // The victim folder must still hold exactly secret.txt and keep.txt.
        EXPECT_EQ (victimFolder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 2)
            << "nothing was dropped into root's folder";
    }

    // Root refused what was not the installer's, and said so.
    SetUp();
    // A bundle in the work folder replaced by a link to root's folder after the digests were
    // taken.
    link (work.getChildFile ("Tobri.vst"), victimFolder);
    run();
    EXPECT_TRUE (errorLines().joinIntoString ("\n").contains ("is not what the installer unpacked: refusing to install it"))
        << errorLines().joinIntoString ("\n");
}

TEST_F (ScriptFixture, AFailedCopyKeepsWhatWasInstalledBefore)
{
    // An earlier install at every destination; the new copies are too large for the "disk".
    const auto oldBundle = root / "Plug-Ins/VST/Tobri.vst/Contents/MacOS/Tobri";
    const auto oldApplication = root / "Applications/Tobri.app/Contents/MacOS/Tobri";
    const auto oldLibrary = root / "usr/local/lib/libipp_tqx.dylib";
    const auto oldSettings = root / "home/.config/Preferences/com.marquentaudio.Tobri.xml";

    for (auto& file : { oldBundle, oldApplication, oldLibrary, oldSettings })
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("the working install");
    }

    // 16 characters repeated 8192 times: 131072 bytes per file, twice the 64 KB limit.
    const juce::String large = juce::String::repeatedString ("0123456789abcdef", 8192);

    for (auto* relative : { "Tobri.vst/Contents/MacOS/Tobri", "Tobri.app/Contents/MacOS/Tobri", "libipp_tqx.dylib", "com.marquentaudio.Tobri.xml" })
        write (relative, large);

    // The work folder on another file system, so that moves are copies too; writes beyond 64 KB
    // fail as on a full disk.
    TemporaryFolder memory ("tobri shm");
    const juce::File shm ("/dev/shm");
    if (! shm.isDirectory())
        GTEST_SKIP() << "no /dev/shm";

    // /dev/shm is normally a separate memory file system, so the script's moves out of this work
    // folder have to copy.
    const auto otherWork = shm.getNonexistentChildFile ("tobri-work", "", false);
    ASSERT_TRUE (work.copyDirectoryTo (otherWork));
    for (int i = 0; i < arguments.size(); ++i)
        arguments.set (i, arguments[i].replace (work.getFullPathName(), otherWork.getFullPathName()));

    // bash's ulimit -f counts 1024-byte blocks, so writes stop at 64 KB. Ignoring SIGXFSZ makes an
    // oversized write fail with an error instead of killing the shell, and exec then runs the
    // script under those limits.
    juce::StringArray commandLine { "bash", "-c", "ulimit -f 64; trap '' XFSZ; exec /bin/bash \"$@\"", "_",
                                    otherWork.getChildFile ("installScript.sh").getFullPathName() };
    commandLine.addArray (arguments);
    runProgram (commandLine, &output);

    // Read before the copied work folder is deleted.
    const auto errors = juce::File (otherWork.getChildFile ("errorFile.txt")).loadFileAsString();
    otherWork.deleteRecursively();

    for (auto& file : { oldBundle, oldApplication, oldLibrary, oldSettings })
        EXPECT_EQ (file.loadFileAsString(), "the working install") << file.getFullPathName();

    // Each of the three bundle and library destinations must be reported as kept; the settings
    // file only has to keep its content.
    for (auto* destination : { "Plug-Ins/VST/Tobri.vst", "Applications/Tobri.app", "usr/local/lib/libipp_tqx.dylib" })
        EXPECT_TRUE (errors.contains ("to \"" + dst (destination) + "\"; what was installed there is kept")) << destination << "\n" << errors << output;

    // Nothing half-made is left beside them.
    for (auto* folder : { "Plug-Ins/VST", "Applications", "usr/local/lib", "home/.config/Preferences" })
        EXPECT_EQ ((root / folder).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << folder;
}

TEST (RealBundle, ArrivesLinkAndModeIdenticalThroughThePackerTheReaderAndTheScript)
{
    // Installs as root for "nobody", so it needs root.
    if (geteuid() != 0)
        GTEST_SKIP() << "installs as root for another user";

    TemporaryFolder root ("tobri real bundle");
    chmod (root.getFolder().getFullPathName().toRawUTF8(), 0755);
    const auto content = root / "content";

    // A real product's shapes: a framework with its version links, executables, data files and
    // the one shared tutorial.
    juce::String output;
    // Builds a framework with its Current, Engine and Resources links, random-byte executables,
    // data files, and a tutorial with mode 0777.
    ASSERT_EQ (runProgram ({ "bash", "-c",
                             "set -e; mkdir -p \"$1\"; cd \"$1\"; f=Tobri.app/Contents/Frameworks/Engine.framework;"
                             "mkdir -p $f/Versions/A/Resources Tobri.app/Contents/MacOS Tobri.app/Contents/Resources data/presets data/mesh/Plates data/tutorials;"
                             "head -c 300000 /dev/urandom > $f/Versions/A/Engine; chmod 0755 $f/Versions/A/Engine;"
                             "echo plist > $f/Versions/A/Resources/Info.plist; chmod 0644 $f/Versions/A/Resources/Info.plist;"
                             "ln -s A $f/Versions/Current; ln -s Versions/Current/Engine $f/Engine; ln -s Versions/Current/Resources $f/Resources;"
                             "head -c 200000 /dev/urandom > Tobri.app/Contents/MacOS/Tobri; chmod 0755 Tobri.app/Contents/MacOS/Tobri;"
                             "echo icon > Tobri.app/Contents/Resources/tobriIcon.icns; chmod 0644 Tobri.app/Contents/Resources/tobriIcon.icns;"
                             "head -c 100000 /dev/urandom > libipp_tqx.dylib;"
                             "echo preset > data/presets/a.tqx; echo mesh > data/mesh/Plates/m.msh;"
                             "echo shared > 'data/tutorials/02 Shared.txt'; chmod 0777 'data/tutorials/02 Shared.txt'",
                             "_", content.getFullPathName() },
                           &output),
               0)
        << output;

    // Packed as the build packs a real product.
    const auto archiveFile = root / "payload.zip";
    // The build's own packing script, given the payload generator, the content, the install
    // script, a staging folder and the archive to write.
    ASSERT_EQ (runProgram ({ "bash", TOBRI_SOURCE_DIR "/payload/build-payload.sh", TOBRI_PAYLOAD_GENERATOR, content.getFullPathName(),
                             TOBRI_SOURCE_DIR "/payload/installScript.sh", (root / "stage").getFullPathName(), archiveFile.getFullPathName() },
                           &output),
               0)
        << output;

    // Unpacked as the job unpacks it, by a user; installed by the script as root for that user,
    // into a folder that is root's.
    const auto bytes = readBytes (archiveFile);
    PayloadArchive archive (bytes.getData(), bytes.getSize());
    const auto work = root / "home/.cache/TobriDemoInstaller";
    PayloadArchive::FileDigests fileDigests;
    // Extraction also fills fileDigests, which computeItemDigests reuses below.
    ASSERT_TRUE (archive.extractTo (work, nullptr, fileDigests, { "data" }).wasOk());
    (root / "Applications").createDirectory();
    (root / "home/.config/Preferences").createDirectory();
    work.getChildFile ("com.marquentaudio.Tobri.xml").replaceWithText ("<TobriProperties/>");
    // "nobody:" with nothing after the colon also sets the group to that user's login group.
    ASSERT_EQ (runProgram ({ "chown", "-R", "nobody:", (root / "home").getFullPathName() }), 0);

    const auto docs = (root / "home/Documents/Marquent Audio/Tobri/").getFullPathName() + "/";
    const auto src = [&work] (const char* relative) { return work.getChildFile (relative).getFullPathName(); };
    // Empty plug-in lists, so only the application, library, settings and data are installed.
    juce::StringArray commandLine { src ("installScript.sh"), docs, "", "",
                                    src ("Tobri.app"), (root / "Applications/Tobri.app").getFullPathName(),
                                    src ("libipp_tqx.dylib"), (root / "lib/libipp_tqx.dylib").getFullPathName(),
                                    src ("com.marquentaudio.Tobri.xml"), (root / "home/.config/Preferences/com.marquentaudio.Tobri.xml").getFullPathName(),
                                    src ("data/presets"), docs + "presets", src ("data/mesh"), docs + "mesh",
                                    src ("data/tutorials"), docs + "tutorials", "nobody", work.getFullPathName() };
    commandLine.addArray (archive.computeItemDigests ({ "data" }, &fileDigests));
    ASSERT_EQ (runProgram ({ "chmod", "0755", src ("installScript.sh") }), 0);
    ASSERT_EQ (runProgram (commandLine, &output), 0) << output;
    EXPECT_EQ (work.getChildFile ("errorFile.txt").loadFileAsString(), "");

    // The bundle as it was packed: links as links, bytes, and the modes the script's own steps
    // leave (execute bits added throughout); the tutorial keeps its mode.
    juce::String expected, installed;
    // Three sorted listings: each path with its type and link target, then the mode of every
    // regular file, then a sha256 of every regular file's content.
    const juce::String listing = "cd \"$1\" && find . -printf '%P %y %l\\n' | LC_ALL=C sort && "
                                 "find . -type f -printf '%P %m\\n' | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum";
    // The source copy gets execute bits on every file first, as the script's steps add them, so
    // the two listings can match.
    runProgram ({ "bash", "-c", "cd \"$1\" && find . -type f -exec chmod a+x {} +", "_", content.getChildFile ("Tobri.app").getFullPathName() });
    runProgram ({ "bash", "-c", listing, "_", content.getChildFile ("Tobri.app").getFullPathName() }, &expected);
    runProgram ({ "bash", "-c", listing, "_", (root / "Applications/Tobri.app").getFullPathName() }, &installed);
    EXPECT_EQ (installed, expected);
    // Guards against two empty listings matching: the source must show Current as a link to A.
    EXPECT_TRUE (expected.contains ("Frameworks/Engine.framework/Versions/Current l A")) << expected;

    struct stat info = {};
    ASSERT_EQ (stat ((docs + "tutorials/02 Shared.txt").toRawUTF8(), &info), 0);
    // The tutorial keeps its 0777 mode through packing, extraction and installation.
    EXPECT_EQ (info.st_mode & 07777, 0777u);
}
