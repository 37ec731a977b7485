/*
 * Pins the installer page's layout, texts, painting and static helpers. A fixture builds a page
 * over a temporary home with the installer look and feel. Most tests size the page to 798 by 693
 * and compare each widget's bounds, so the expected rectangles encode the layout: rows 30 pixels
 * apart, and the standalone row and licence box moving down as rows are added. The static helpers
 * (banner box, version line, completion message, failure text, space check) are called directly
 * without a page.
 */
#include "TestHelpers.h"

#include "LookAndFeel/InstallerLookAndFeel.h"
#include "Page/InstallerComponent.h"

namespace
{
    struct PageFixture : public ::testing::Test
    {
        TemporaryHome home;
        InstallerLookAndFeel lookAndFeel;
        std::unique_ptr<InstallerComponent> page = std::make_unique<InstallerComponent>();

        // The body runs before any member is destroyed, so the page is gone and the default look
        // and feel cleared before the lookAndFeel member and the temporary home are torn down.
        ~PageFixture() override
        {
            page.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        // Returns a reference into the page's selector array, so the index must be in range; the
        // layout tests assert the row count before using it.
        const InstallerComponent::PluginSelector& row (int index) { return page->getPluginSelectors().getReference (index); }
    };

    using Bounds = juce::Rectangle<int>;
} // namespace

TEST_F (PageFixture, TwoRowsOnThePageOfTheInitialWindowLayOutAsDesigned)
{
    // Sizing the page lays out its children, so every bounds check below must come after this
    // call.
    page->setSize (798, 693);

    ASSERT_EQ (page->getPluginSelectors().size(), 2);
    // Worked layout: the editor spans x 129 to 581, the format box starts 5 later at 586 and ends
    // at 666, and the folder button sits at 674; the second row repeats this 30 lower, at y 140.
    EXPECT_EQ (row (0).dirEditor->getBounds(), Bounds (129, 110, 452, 25));
    EXPECT_EQ (row (0).formatBox->getBounds(), Bounds (586, 110, 80, 25));
    EXPECT_EQ (row (0).folderButton->getBounds(), Bounds (674, 110, 25, 25));
    EXPECT_EQ (row (1).dirEditor->getBounds(), Bounds (129, 140, 452, 25));
    EXPECT_EQ (row (1).formatBox->getBounds(), Bounds (586, 140, 80, 25));
    EXPECT_EQ (row (1).folderButton->getBounds(), Bounds (674, 140, 25, 25));
    // The plus button sits beside the last row: at y 140 here, and at y 200 once there are four
    // rows.
    EXPECT_EQ (page->getAddPluginButton().getBounds(), Bounds (89, 140, 35, 25));
    // The standalone editor's width of 537 reaches x 666, where the rows' format boxes end, so its
    // folder button lines up with theirs at 674.
    EXPECT_EQ (page->getStandaloneDirEditor().getBounds(), Bounds (129, 178, 537, 25));
    EXPECT_EQ (page->getStandaloneFolderButton().getBounds(), Bounds (674, 178, 25, 25));
    EXPECT_EQ (page->getCancelButton().getBounds(), Bounds (149, 623, 157, 35));
    EXPECT_EQ (page->getInstallButton().getBounds(), Bounds (310, 623, 317, 35));
    // The licence box spans x 49 to 749 and y 273 to 573, leaving 50 between its bottom and the
    // buttons' top at 623.
    EXPECT_EQ (page->getLicenceEditor().getBounds(), Bounds (49, 273, 700, 300));

    // The labels keep themselves just left of their editors.
    EXPECT_EQ (page->getPluginLabel().getBounds().getRight(), 129);
    EXPECT_EQ (page->getPluginLabel().getY(), 110);
    EXPECT_EQ (page->getStandaloneLabel().getBounds().getRight(), 129);
    EXPECT_EQ (page->getStandaloneLabel().getY(), 178);
}

TEST_F (PageFixture, EachFurtherRowMovesTheStandaloneRowAndShortensTheLicence)
{
    // Two extra rows push everything below the rows down by 60: the standalone row from 178 to
    // 238, and the licence top from 273 to 333.
    page->addPluginRow();
    page->addPluginRow();
    page->setSize (798, 693);

    ASSERT_EQ (page->getPluginSelectors().size(), 4);
    EXPECT_EQ (row (3).dirEditor->getBounds(), Bounds (129, 200, 452, 25));
    EXPECT_EQ (page->getAddPluginButton().getBounds(), Bounds (89, 200, 35, 25));
    EXPECT_EQ (page->getStandaloneDirEditor().getBounds(), Bounds (129, 238, 537, 25));
    // The licence bottom stays at 573, so the 60 pixels come out of its height: 300 becomes 240.
    EXPECT_EQ (page->getLicenceEditor().getBounds(), Bounds (49, 333, 700, 240));
    // The buttons keep the same place however many rows there are.
    EXPECT_EQ (page->getCancelButton().getBounds(), Bounds (149, 623, 157, 35));
    EXPECT_EQ (page->getInstallButton().getBounds(), Bounds (310, 623, 317, 35));
}

TEST_F (PageFixture, ALicenceBoxWithoutRoomGetsNoHeightAndNoWidgetGoesNegative)
{
    // Each row past the second takes 30 from the licence box's 400, which keeps 50 above and
    // below: eleven rows leave it 30, twelve leave nothing.
    for (int i = 0; i < 9; ++i)
        page->addPluginRow();

    page->setSize (798, 693);
    // Two rows at the start plus nine added make eleven, and 300 minus 9 times 30 leaves 30.
    EXPECT_EQ (page->getLicenceEditor().getHeight(), 30);

    page->addPluginRow();
    page->setSize (798, 693);
    // A tenth added row takes the last 30 exactly, so the height is zero.
    EXPECT_EQ (page->getLicenceEditor().getHeight(), 0);

    // A page far smaller than the fixed offsets would give negative sizes unless the layout clamps
    // them, so every child is checked.
    page->setSize (100, 50);
    for (auto* child : page->getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
}

TEST (InstallerPage, BannerBoxAndVersionLine)
{
    // The version line must match this exact text.
    EXPECT_EQ (InstallerComponent::getVersionLine(), "Tobri v1.8 build 2622");

    struct Case
    {
        int width, height;
        Bounds expected;
    };

    // The cases pin how the box follows the page: its right edge is 25 short of the page width,
    // its width is at most 247, its x never drops below 0, its width never below 0, and its height
    // is the page height capped at 110.
    const Case cases[] = {
        { 798, 693, { 526, 0, 247, 110 } },
        { 272, 80, { 0, 0, 247, 80 } },
        { 200, 693, { 0, 0, 175, 110 } },
        { 20, 693, { 0, 0, 0, 110 } },
    };

    for (auto& c : cases)
        EXPECT_EQ (InstallerComponent::getBannerBox (c.width, c.height, 371), c.expected) << c.width;
}

TEST_F (PageFixture, FreshStartShowsTwoRowsThePlusButtonAndTheLabels)
{
    page->setSize (798, 693);

    EXPECT_TRUE (page->getAddPluginButton().isVisible());
    EXPECT_EQ (page->getAddPluginButton().getButtonText(), "+");
    EXPECT_EQ (page->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (page->getInstallButton().getButtonText(), "Accept and install");
    EXPECT_EQ (page->getPluginLabel().getText(), "Plugin");
    EXPECT_EQ (page->getStandaloneLabel().getText(), "Standalone");
    // The plugin label is attached to the first row's editor, not to a row added later.
    EXPECT_EQ (page->getPluginLabel().getAttachedComponent(), row (0).dirEditor);
    EXPECT_EQ (page->getStandaloneLabel().getAttachedComponent(), &page->getStandaloneDirEditor());
    EXPECT_TRUE (page->getLicenceEditor().isReadOnly());
    EXPECT_TRUE (page->getLicenceEditor().isMultiLine());
    // A length over 3000 characters shows the licence text was loaded, not just an empty editor.
    EXPECT_GT (page->getLicenceEditor().getText().length(), 3000);
    EXPECT_EQ (page->getStandaloneDirEditor().getTextToShowWhenEmpty(), "programs directory");

    // Later widgets lie above earlier ones: the rows' widgets above everything else.
    const auto& children = page->getChildren();
    // Child index 0 is painted first, so the licence editor lies beneath every other widget.
    EXPECT_EQ (children.indexOf (&page->getLicenceEditor()), 0);
    EXPECT_LT (children.indexOf (&page->getPluginLabel()), children.indexOf (row (0).folderButton));
}

TEST_F (PageFixture, PaintsAnOpaquePage)
{
    page->setSize (798, 693);
    // The image starts fully transparent, so any opaque pixel afterwards comes from the page's own
    // painting.
    juce::Image image (juce::Image::ARGB, 798, 693, true);
    {
        juce::Graphics g (image);
        // The second argument paints at full alpha, ignoring the component's own alpha level.
        page->paintEntireComponent (g, true);
    }

    // The background covers the page, opaque, everywhere the widgets leave it visible.
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0xff);
    EXPECT_EQ (image.getPixelAt (790, 680).getAlpha(), 0xff);
}

TEST (InstallerPage, TheCompletionReportsMessage)
{
    // An empty error text gives only the thanks line; any other text follows a heading, verbatim.
    EXPECT_EQ (InstallerComponent::getCompletionMessage ({}), "Thank you for installing Tobri!\n");
    EXPECT_EQ (InstallerComponent::getCompletionMessage ("Settings file does not exist\nDsp library file doest not exist\n"),
               "Thank you for installing Tobri!\n"
               "The following errors occurred during installation:\n"
               "Settings file does not exist\nDsp library file doest not exist\n");
}

TEST (InstallerPage, AFolderWarningNamesTheFolderBesideTheSystemsReason)
{
    // What the folder creation really says for a folder below a file.
    TemporaryFolder work;
    (work / "file").replaceWithText ("x");
    // The path lies below a regular file, so creating it must fail, and the failure carries the
    // system's own message.
    const auto below = (work / "file/Components").getFullPathName();
    const auto result = juce::File (below).createDirectory();
    ASSERT_TRUE (result.failed());

    EXPECT_EQ (InstallerComponent::describeFailure (below, result), below + ": " + result.getErrorMessage());
    EXPECT_EQ (InstallerComponent::describeFailure ("/x/Apps", juce::Result::fail ("Permission denied")), "/x/Apps: Permission denied");

    // A reason that names the folder already, or no folder at all, stays as it is.
    EXPECT_EQ (InstallerComponent::describeFailure ("a|b", juce::Result::fail ("not \"|\": a|b")), "not \"|\": a|b");
    // With no path there is nothing to prefix.
    EXPECT_EQ (InstallerComponent::describeFailure ({}, juce::Result::fail ("No such file")), "No such file");
}

TEST (InstallerPage, TheSpaceCheckAddsUpWhatGoesOntoEachFileSystem)
{
    TemporaryFolder work;
    for (auto* folder : { "small", "big", "big/plugins" })
        (work / folder).createDirectory();

    // Two file systems: "small" with 10 MB free, everything else with 1 GB.
    const auto volumeOf = [&work] (const juce::File& folder, juce::uint64& id, juce::uint64& free)
    {
        // The test is made on paths, so folders not yet created map to a file system like existing
        // ones.
        const auto small = folder.isAChildOf (work / "small") || folder == work / "small";
        id = small ? 1 : 2;
        free = small ? 10000000 : 1000000000;
        return true;
    };

    using Needs = std::vector<InstallerComponent::SpaceNeed>;
    const auto mb = [] (int megabytes) { return (juce::uint64) megabytes * 1000000; };

    struct Case
    {
        const char* name;
        Needs needs;
        juce::String expected;
    };

    // Needs are summed per file system before comparing with free space. In the second case the
    // two 6 MB needs on the small system total 12 MB against 10 MB free, and the message names the
    // first need's folder on that system, with sizes in decimal megabytes to one decimal place.
    const Case cases[] = {
        { "everything fits", { { work / "small/a", mb (6) }, { work / "big/plugins", mb (500) } }, {} },
        { "two needs that fit alone but not together",
          { { work / "big", mb (1) }, { work / "small/not/made/yet", mb (6) }, { work / "small/b", mb (6) } },
          "There is not enough free space in " + (work / "small/not/made/yet").getFullPathName()
              + ": the installation needs 12.0 MB, and 10.0 MB are free." },
        { "one need too large", { { work / "big/plugins", mb (1200) } },
          "There is not enough free space in " + (work / "big/plugins").getFullPathName()
              + ": the installation needs 1200.0 MB, and 1000.0 MB are free." },
        { "nothing to write", { { work / "small", 0 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (InstallerComponent::findSpaceShortage (c.needs, volumeOf), c.expected);
    }

    // A file system that cannot be told is not held against the install.
    EXPECT_EQ (InstallerComponent::findSpaceShortage ({ { work / "small", mb (100) } },
                                                      [] (const juce::File&, juce::uint64&, juce::uint64&) { return false; }),
               "");
}
