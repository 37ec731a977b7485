#pragma once

#include "InstallerWindow.h"

/** The application object: names the installer, keeps it to one instance and owns its window. */
class AppClass : public juce::JUCEApplication
{
public:
    AppClass() = default;
    ~AppClass() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    //==============================================================================
    static constexpr int initialWindowWidth = 800;
    static constexpr int initialWindowHeight = 720;

    /** Where a window of the given size goes so that it is centred on a user area of the given
        size. The area's own origin is deliberately not added, and each half truncates toward zero,
        so a user area smaller than the window gives a negative coordinate.
    */
    static juce::Point<int> getCentredWindowPosition (int userAreaWidth,
                                                      int userAreaHeight,
                                                      int windowWidth,
                                                      int windowHeight) noexcept;

    InstallerWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<InstallerWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppClass)
};

/** The factory the framework's runner calls once. */
juce::JUCEApplicationBase* juce_CreateApplication();
