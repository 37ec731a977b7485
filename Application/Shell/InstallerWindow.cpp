/*
 * Builds the installer's window with a black background and only minimise and close buttons. It
 * installs the window's look and feel both on the window and as the process default, then shows
 * the installer page as content it does not own. Pressing close asks the abort question and quits
 * only when the user chooses to abort. The destructor tears these down in the reverse order.
 */
#include "InstallerWindow.h"

#include "ProductInfo.h"

namespace
{
    juce::String getWindowTitle()
    {
        return juce::String (ProductInfo::productName) + ProductInfo::editionSuffix + " - Installer";
    }
} // namespace

InstallerWindow::InstallerWindow()
    : juce::DocumentWindow (getWindowTitle(),
                            juce::Colours::black,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            true)
{
    {
        // The default look and feel is shared by the whole process, so it is set while holding the
        // message-thread lock.
        const juce::MessageManagerLock lock;
        installerLookAndFeel = std::make_unique<InstallerLookAndFeel>();
        setLookAndFeel (installerLookAndFeel.get());
        juce::LookAndFeel::setDefaultLookAndFeel (installerLookAndFeel.get());
    }

    setTitleBarHeight (titleBarHeight);

    installerComponent = std::make_unique<InstallerComponent>();
    // The page stays owned by installerComponent, so the destructor can reset it before the look
    // and feel it draws with.
    setContentNonOwned (installerComponent.get(), false);
}

InstallerWindow::~InstallerWindow()
{
    installerComponent.reset();

    // Nothing may still point at the look and feel when it goes.
    setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    installerLookAndFeel.reset();
}

void InstallerWindow::closeButtonPressed()
{
    if (showAbortDialog())
        if (auto* app = juce::JUCEApplication::getInstance())
            app->systemRequestedQuit();
}

bool InstallerWindow::showAbortDialog()
{
    return InstallerComponent::askAbortQuestion (this);
}
