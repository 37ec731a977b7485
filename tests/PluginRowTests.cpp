/*
 * Tests how the installer page builds its plugin destination rows, each pairing a folder editor
 * with a format box, from the properties stored in a temporary home. A table of cases drives one
 * shared checker. The checker writes the properties, builds the page, runs the message loop once,
 * then compares each row's text, selected format id and empty-text hint, plus the standalone
 * folder. A second test drives one row's format box and checks when its folder text is replaced. A
 * third checks the static mapping between format ids, names and bundle files.
 */
#include "TestHelpers.h"

#include "LookAndFeel/InstallerLookAndFeel.h"
#include "Page/InstallerComponent.h"

namespace
{
    // One expected row; folder may start with "~", which expand turns into the temporary home path
    // before comparing.
    struct ExpectedRow
    {
        juce::String folder;
        int formatId;
        juce::String hint;
    };

    const juce::String components = "/Library/Audio/Plug-Ins/Components";
    const juce::String vst = "/Library/Audio/Plug-Ins/VST";
    const juce::String firstHint = "plugin directory";
    const juce::String extraHint = "extra plugin directory (optional)";

    // properties are key/value pairs for the properties file, and standalone is compared exactly
    // against the standalone folder editor's text.
    struct RowCase
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> properties;
        std::vector<ExpectedRow> rows; // after the first pass of the message loop; "~" is the home folder
        const char* standalone;
    };

    // Only a leading tilde is replaced: with home /tmp/h, "~/Library/X" becomes
    // "/tmp/h/Library/X", while "/x/" comes back unchanged.
    juce::String expand (const juce::String& text, const juce::File& home)
    {
        return text.startsWithChar ('~') ? home.getFullPathName() + text.substring (1) : text;
    }

    void checkRows (const RowCase& c)
    {
        // All cases run inside one test, so this labels any failure with the case name.
        SCOPED_TRACE (c.name);
        TemporaryHome home;
        InstallerLookAndFeel lookAndFeel;

        // Nothing is written for an empty list, so the "no properties file" case really has no
        // file.
        if (! c.properties.empty())
            home.writeProperties (c.properties);

        {
            // The inner scope destroys the page before the default look-and-feel is cleared and
            // lookAndFeel goes out of scope.
            InstallerComponent page;
            // Rows are compared only after one pass of the loop, because a stored format can move
            // a row's folder only then.
            pumpMessages();

            const auto& rows = page.getPluginSelectors();
            // ASSERT stops the case before c.rows is indexed past its end when the counts differ.
            ASSERT_EQ (rows.size(), (int) c.rows.size());

            for (int i = 0; i < rows.size(); ++i)
            {
                const auto& expected = c.rows[(size_t) i];
                EXPECT_EQ (rows.getReference (i).dirEditor->getText(), expand (expected.folder, home.getFolder())) << "row " << i;
                EXPECT_EQ (rows.getReference (i).formatBox->getSelectedId(), expected.formatId) << "row " << i;
                EXPECT_EQ (rows.getReference (i).dirEditor->getTextToShowWhenEmpty(), expected.hint) << "row " << i;
                // Every row's box offers three formats, whatever type was stored.
                EXPECT_EQ (rows.getReference (i).formatBox->getNumItems(), 3);
            }

            EXPECT_EQ (page.getStandaloneDirEditor().getText(), juce::String (c.standalone));
        }

        // Clearing the default here keeps anything from referring to lookAndFeel once it is
        // destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
} // namespace

TEST (PluginRows, AreRebuiltFromTheStoredChoicesOrTheDefaults)
{
    // An InstallDir under three characters falls back to /Applications, and stored rows are read
    // from PluginInstallDir upward, so a missing first key gives the defaults. A single stored row
    // gets the default VST row added, and seven stored rows give five. Type names match
    // case-sensitively, so "vst" selects id 1. A lone "/" becomes the format's folder under the
    // home. "aax" selects id 0 yet fills the VST folder.
    const RowCase cases[] = {
        { "no properties file", {}, { { components, 1, firstHint }, { vst, 2, extraHint } }, "/Applications" },
        { "short InstallDir", { { "InstallDir", "/A" } }, { { components, 1, firstHint }, { vst, 2, extraHint } }, "/Applications" },
        { "three-character InstallDir", { { "InstallDir", "/Ab" } }, { { components, 1, firstHint }, { vst, 2, extraHint } }, "/Ab" },
        { "single stored VST row",
          { { "PluginInstallDir", "/x/" }, { "PluginTypeA", "VST" } },
          { { "/x/", 2, firstHint }, { vst, 2, extraHint } },
          "/Applications" },
        { "first row missing",
          { { "PluginInstallDir2", "/second/" }, { "PluginTypeB", "VST" } },
          { { components, 1, firstHint }, { vst, 2, extraHint } },
          "/Applications" },
        { "seven stored rows",
          { { "PluginInstallDir", "/p1/" }, { "PluginInstallDir2", "/p2/" }, { "PluginInstallDir3", "/p3/" }, { "PluginInstallDir4", "/p4/" }, { "PluginInstallDir5", "/p5/" }, { "PluginInstallDir6", "/p6/" }, { "PluginInstallDir7", "/p7/" } },
          { { "/p1/", 1, firstHint }, { "/p2/", 1, firstHint }, { "/p3/", 1, firstHint }, { "/p4/", 1, firstHint }, { "/p5/", 1, firstHint } },
          "/Applications" },
        { "lower-case vst selects AU",
          { { "PluginInstallDir", "/x/" }, { "PluginTypeA", "vst" }, { "PluginInstallDir2", "/y/" } },
          { { "/x/", 1, firstHint }, { "/y/", 1, firstHint } },
          "/Applications" },
        { "single slash",
          { { "PluginInstallDir", "/" } },
          { { "~/Library/Audio/Plug-Ins/Components", 1, firstHint }, { vst, 2, extraHint } },
          "/Applications" },
        { "double slashes collapse",
          { { "PluginInstallDir", "//Library//Audio/" } },
          { { "/Library/Audio/", 1, firstHint }, { vst, 2, extraHint } },
          "/Applications" },
        { "stored format switches its folder once the loop runs",
          { { "PluginInstallDir", "/Library/Audio/Plug-Ins/Components/" }, { "PluginTypeA", "VST3" }, { "PluginInstallDir2", "/Library/Audio/Plug-Ins/VST/" }, { "PluginTypeB", "AU" } },
          { { "/Library/Audio/Plug-Ins/VST/", 3, firstHint }, { "/Library/Audio/Plug-Ins/VST/", 1, firstHint } },
          "/Applications" },
        { "stored aax selects nothing and fills the VST folder",
          { { "PluginInstallDir", "/" }, { "PluginTypeA", "aax" }, { "PluginInstallDir2", "/y/" } },
          { { "~/Library/Audio/Plug-Ins/VST", 0, firstHint }, { "/y/", 1, firstHint } },
          "/Applications" },
    };

    // Each case makes its own temporary home and page, so no case sees another's file.
    for (auto& c : cases)
        checkRows (c);
}

TEST (PluginRows, SwitchingTheFormatMovesOnlyStandardFolders)
{
    TemporaryHome home;
    InstallerLookAndFeel lookAndFeel;
    {
        InstallerComponent page;
        pumpMessages();
        // The first row is driven, and the second row is only watched to prove it stays untouched.
        auto& row = page.getPluginSelectors().getReference (0);
        auto& other = page.getPluginSelectors().getReference (1);
        const auto otherText = other.dirEditor->getText();

        struct Step
        {
            const char* before;
            int newId;
            const char* after;
        };

        // Empty text and the standard Components or VST folders are replaced by the new format's
        // folder with a trailing slash; ids 2 and 3 both give the VST folder. "/my/plugins"
        // survives either switch, "/my/VST3" is replaced, but "/my/components" is kept.
        const Step steps[] = {
            { "/Library/Audio/Plug-Ins/Components", 3, "/Library/Audio/Plug-Ins/VST/" },
            { "/Library/Audio/Plug-Ins/VST/", 1, "/Library/Audio/Plug-Ins/Components/" },
            { "/Library/Audio/Plug-Ins/Components/", 2, "/Library/Audio/Plug-Ins/VST/" },
            { "", 2, "/Library/Audio/Plug-Ins/VST/" },
            { "", 1, "/Library/Audio/Plug-Ins/Components/" },
            { "/my/plugins", 2, "/my/plugins" },
            { "/my/plugins", 1, "/my/plugins" },
            { "/my/VST3", 1, "/Library/Audio/Plug-Ins/Components/" },
            { "/my/components", 2, "/my/components" }, // the test is case-sensitive
        };

        for (auto& step : steps)
        {
            row.dirEditor->setText (step.before, false);
            // A different id is selected silently first, so the next call is a real change whose
            // synchronous notification runs the handler before the check.
            row.formatBox->setSelectedId (step.newId == 1 ? 2 : 1, juce::dontSendNotification);
            row.formatBox->setSelectedId (step.newId, juce::sendNotificationSync);
            EXPECT_EQ (row.dirEditor->getText(), juce::String (step.after)) << step.before << " -> " << step.newId;
        }

        EXPECT_EQ (other.dirEditor->getText(), otherText);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Ids 1 to 4 map to AU, VST, VST3 and aax and to their bundle names; 0, 5 and -1 give an empty
// name and the folder itself.
TEST (PluginRows, FormatIdsNamesAndBundles)
{
    const juce::File folder ("/Library/Audio/Plug-Ins/VST");

    struct Case
    {
        int id;
        const char* name;
        const char* bundle; // nullptr: the folder itself
    };

    const Case cases[] = {
        { 1, "AU", "Tobri.component" },
        { 2, "VST", "Tobri.vst" },
        { 3, "VST3", "Tobri.vst3" },
        { 4, "aax", "Tobri.aaxplugin" },
        { 0, "", nullptr },
        { 5, "", nullptr },
        { -1, "", nullptr },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (InstallerComponent::getFormatForId (c.id), juce::String (c.name)) << c.id;
        EXPECT_EQ (InstallerComponent::getPluginFile (folder, c.id),
                   c.bundle == nullptr ? folder : folder.getChildFile (c.bundle))
            << c.id;

        // Empty names are skipped because looking up "" gives 1, as checked below, not the case's
        // id.
        if (*c.name != 0)
        {
            EXPECT_EQ (InstallerComponent::getFormatForString (c.name), c.id);
        }
    }

    // Compares the full path string as well as File equality.
    EXPECT_EQ (InstallerComponent::getPluginFile (folder, 3).getFullPathName(), "/Library/Audio/Plug-Ins/VST/Tobri.vst3");

    // Anything other than the four exact names, including case variants and a leading space, maps
    // to id 1.
    for (auto* other : { "", "au", "vst", "Vst3", "AAX", "VST2", " AU" })
        EXPECT_EQ (InstallerComponent::getFormatForString (other), 1) << other;
}
