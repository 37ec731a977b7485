/*
 * Checks the installer's main window: its fixed frame settings, that its page fills the content
 * area inside the border and below the title bar at every size, and that the default look and feel
 * it installs for the whole process goes away with it. Each test gets a fresh window inside a
 * temporary home folder.
 */
#include "TestHelpers.h"

#include "Shell/InstallerWindow.h"

namespace
{
    struct WindowFixture : public ::testing::Test
    {
        TemporaryHome home;
        std::unique_ptr<InstallerWindow> window = std::make_unique<InstallerWindow>();

        // Destroys the window first, while the temporary home still exists.
        ~WindowFixture() override { window.reset(); }
    };
} // namespace

TEST_F (WindowFixture, IsTheInstallersDocumentWindow)
{
    EXPECT_EQ (window->getName(), "Tobri demo - Installer");
    EXPECT_EQ (window->getTitleBarHeight(), 25);
    EXPECT_EQ (window->getBackgroundColour(), juce::Colours::black);
    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_FALSE (window->isVisible());
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_NE (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);

    // The window's look and feel is the process default, for alerts and progress windows too.
    EXPECT_EQ (&window->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_NE (dynamic_cast<InstallerLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (WindowFixture, ThePageFillsTheContentAreaAtEverySize)
{
    auto* page = window->getInstallerComponent();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (window->getContentComponent(), page);

    window->setSize (800, 720);
    // 800 x 720 less a 1-pixel border on each side and the 25-pixel title bar: x 1, y 26, 798 wide
    // and 720 - 26 - 1 = 693 high.
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (1, 26, 798, 693));

    // "+" asks for the page's size plus 35, not the window's.
    page->addPluginRow();
    // The page was 798 x 693, so the window becomes 798 x (693 + 35) = 728, and the page, inside
    // the frame again, shrinks to 796 x 701.
    EXPECT_EQ (window->getWidth(), 798);
    EXPECT_EQ (window->getHeight(), 728);
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (1, 26, 796, 701));
    EXPECT_EQ (page->getPluginSelectors().size(), 3);
}

TEST_F (WindowFixture, DeletingTheWindowLeavesNoDefaultLookAndFeelBehind)
{
    window.reset();
    EXPECT_EQ (dynamic_cast<InstallerLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
