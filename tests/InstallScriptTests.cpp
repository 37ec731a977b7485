#include "TestHelpers.h"

#include <unistd.h>

namespace
{
    const juce::File scriptSource (TOBRI_SOURCE_DIR "/payload/installScript.sh");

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
        TemporaryFolder root { "tobri script" };
        juce::File work = root / "work folder";
        juce::File docs = root / "Documents/Marquent Audio/Tobri";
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
        juce::String dst (const juce::String& relative) const { return (root / relative).getFullPathName(); }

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
            return runProgram (commandLine, &output);
        }

        juce::StringArray errorLines() const
        {
            auto lines = juce::StringArray::fromLines (work.getChildFile ("errorFile.txt").loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

        juce::String log() const { return work.getChildFile ("install.txt").loadFileAsString(); }

        static int mode (const juce::File& file)
        {
            struct stat info = {};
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
    EXPECT_TRUE (work.getChildFile ("Tobri.vst").isDirectory());

    // Execute bits, the user's presets folder and the settings file's mode.
    EXPECT_EQ (mode (root / "Plug-Ins/VST/Tobri.vst/Contents/MacOS/Tobri") & 0111, 0111);
    EXPECT_EQ (mode (root / "Applications/Tobri.app/Contents/MacOS/Tobri") & 0111, 0111);
    EXPECT_EQ (mode (root / "usr/local/lib/libipp_tqx.dylib") & 0111, 0111);
    EXPECT_TRUE (docs.getChildFile ("presets/user").isDirectory());
    EXPECT_EQ (mode (docs.getChildFile ("presets/user")), 0777);
    EXPECT_EQ (mode (root / "home/.config/Preferences/com.marquentaudio.Tobri.xml"), 0777);
    EXPECT_EQ (mode (docs.getChildFile ("mesh/Plates")), 0777);

    const auto lines = juce::StringArray::fromLines (log());
    EXPECT_TRUE (lines.contains ("Creating documents directory"));
    EXPECT_TRUE (lines.contains ("Changing docs directory owner to " + currentUser()));
    EXPECT_TRUE (lines.contains ("Removing plugin " + dst ("Plug-Ins/VST/Tobri.vst")));
    EXPECT_TRUE (lines.contains ("Copying plugin \"" + src ("Tobri.vst") + "\" to destination"));
    EXPECT_TRUE (lines.contains ("Changing presets directory owner to  " + currentUser()));
    EXPECT_TRUE (lines.contains ("Creating usr/local/lib directory"));
}

TEST_F (ScriptFixture, LogsAHeaderLineForEveryArgument)
{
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
    docs.getChildFile ("presets/Bell_001.tqx").replaceWithText ("old bell");
    docs.getChildFile ("mesh/Other/keep.msh").create();

    ASSERT_EQ (run(), 0);
    EXPECT_TRUE (errorLines().isEmpty()) << errorLines().joinIntoString ("\n");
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
        EXPECT_FALSE (log().contains ("Removing plugin \n"));
    }
}

TEST_F (ScriptFixture, AMissingVst3SourceIsReportedAndItsDestinationKept)
{
    const auto existing = root / "Plug-Ins/VST/Tobri.vst3/Contents/keep.txt";
    existing.create();
    arguments.set (1, src ("Tobri.vst3") + "|" + src ("Tobri.vst"));
    arguments.set (2, dst ("Plug-Ins/VST/Tobri.vst3") + "|" + dst ("Plug-Ins/VST/Tobri.vst"));

    ASSERT_EQ (run(), 0);
    EXPECT_EQ (errorLines().joinIntoString ("\n"), "Plugin file \"" + src ("Tobri.vst3") + "\" does not exist!");
    EXPECT_TRUE (existing.existsAsFile());
    EXPECT_TRUE ((root / "Plug-Ins/VST/Tobri.vst").isDirectory());
}

TEST_F (ScriptFixture, NoPluginsAndNoSourcesGiveFiveErrorLinesAndTheMarker)
{
    for (auto* relative : { "Tobri.app", "libipp_tqx.dylib", "com.marquentaudio.Tobri.xml", "data" })
        work.getChildFile (relative).deleteRecursively();

    arguments.set (1, {});
    arguments.set (2, {});
    arguments.set (3, {});

    ASSERT_EQ (run(), 0);
    EXPECT_EQ (errorLines(), juce::StringArray ({ "Source app file \"\" does not exist!",
                                                  "Dsp library file doest not exist",
                                                  "Settings file does not exist",
                                                  "Preset source directory does not exist",
                                                  "Tutorial source directory does not exist" }));
    EXPECT_TRUE (work.getChildFile ("finished.tmp").existsAsFile());
    EXPECT_FALSE (log().contains ("Removing plugin"));
}

TEST_F (ScriptFixture, RefusesDestinationsThatAreNotProductBundles)
{
    // A folder of the user's own that a bad destination would have named.
    const auto precious = root / "Plug-Ins/VST/precious.txt";
    precious.create();
    (root / "Applications/Other.app/Contents/keep.txt").create();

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
    EXPECT_TRUE ((root / "Plug-Ins/VST/Tobri.vst").isDirectory()) << "the good entry is still installed";
    EXPECT_TRUE (work.getChildFile ("Tobri.app").isDirectory()) << "the refused application was not moved";
}

TEST_F (ScriptFixture, ListsOfDifferentLengthsShiftNoDestination)
{
    arguments.set (1, src ("Tobri.component") + "|" + src ("Tobri.vst"));
    arguments.set (2, dst ("Plug-Ins/Components/Tobri.component"));

    ASSERT_EQ (run(), 0);
    EXPECT_EQ (errorLines().joinIntoString ("\n"), "Plugin lists differ in length (2 sources, 1 destinations): unmatched entries are skipped");
    EXPECT_TRUE ((root / "Plug-Ins/Components/Tobri.component").isDirectory());
    EXPECT_FALSE ((root / "Plug-Ins/VST/Tobri.vst").exists());
}

TEST_F (ScriptFixture, TooFewArgumentsStillEndWithTheMarker)
{
    arguments.removeRange (16, 1);
    EXPECT_NE (run(), 0);
    EXPECT_TRUE (work.getChildFile ("finished.tmp").existsAsFile());
    EXPECT_TRUE (errorLines()[0].contains ("17 arguments"));
    EXPECT_FALSE (docs.exists());
}
