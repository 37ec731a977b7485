#pragma once

#include "../LookAndFeel/InstallerLookAndFeel.h"
#include "../Page/InstallerComponent.h"

/** The installer's only top-level window: installs the look and feel, shows the page and asks
    before it closes. Closing it always means quitting.
*/
class InstallerWindow : public juce::DocumentWindow
{
public:
    InstallerWindow();
    ~InstallerWindow() override;

    void closeButtonPressed() override;

    /** Asks "Abort installation" modally; true when the user chose "Abort". */
    bool showAbortDialog();

    //==============================================================================
    static constexpr int titleBarHeight = 25;

    InstallerComponent* getInstallerComponent() const noexcept { return installerComponent.get(); }

private:
    std::unique_ptr<InstallerLookAndFeel> installerLookAndFeel;
    std::unique_ptr<InstallerComponent> installerComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerWindow)
};
