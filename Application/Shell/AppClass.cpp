/*
 * Runs the installer as a framework application, taking its name and version from ProductInfo and
 * refusing a second instance. On start it builds the only window, gives it the fixed initial size
 * and centres it on the primary display's user area. The application object owns the window and
 * releases it when it is destroyed.
 */
#include "AppClass.h"

#include "ProductInfo.h"

AppClass::~AppClass()
{
    // Releases the window explicitly; resetting a pointer that is already empty, as after a
    // refused second instance, does nothing.
    mainWindow.reset();
}

const juce::String AppClass::getApplicationName()
{
    return juce::String (ProductInfo::productName) + ProductInfo::editionSuffix + " Installer";
}

const juce::String AppClass::getApplicationVersion()
{
    return ProductInfo::getVersionString();
}

bool AppClass::moreThanOneInstanceAllowed()
{
    return false;
}

void AppClass::initialise (const juce::String&)
{
    mainWindow = std::make_unique<InstallerWindow>();

    // Without a display (or before one is known) the user area is taken to be the window's size.
    auto userArea = juce::Rectangle<int> (initialWindowWidth, initialWindowHeight);

    // With a primary display, its user area replaces the fallback, so the centring uses the space
    // left free by the desktop.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    mainWindow->setSize (initialWindowWidth, initialWindowHeight);
    mainWindow->setTopLeftPosition (getCentredWindowPosition (userArea.getWidth(),
                                                              userArea.getHeight(),
                                                              initialWindowWidth,
                                                              initialWindowHeight));
    mainWindow->setVisible (true);
}

void AppClass::shutdown()
{
    // A refused second instance gets here too, without a window: nothing to do either way.
}

void AppClass::anotherInstanceStarted (const juce::String&)
{
}

juce::Point<int> AppClass::getCentredWindowPosition (int userAreaWidth,
                                                     int userAreaHeight,
                                                     int windowWidth,
                                                     int windowHeight) noexcept
{
    // Example: a 1920 by 1080 user area and the 800 by 720 window give (1920 - 800) / 2 = 560 and
    // (1080 - 720) / 2 = 180, so the window goes at (560, 180).
    return { (userAreaWidth - windowWidth) / 2, (userAreaHeight - windowHeight) / 2 };
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new AppClass();
}
