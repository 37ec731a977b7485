#include "TestHelpers.h"

#include "Shell/AppClass.h"

TEST (AppClass, NamesTheInstallerAndRefusesASecondInstance)
{
    AppClass app;
    EXPECT_EQ (app.getApplicationName(), "Tobri demo Installer");
    EXPECT_EQ (app.getApplicationVersion(), "1.8");
    EXPECT_FALSE (app.moreThanOneInstanceAllowed());
    EXPECT_EQ (app.getMainWindow(), nullptr);

    // A refused second instance is shut down without ever having had a window.
    app.shutdown();
}

TEST (AppClass, CentresTheWindowFromTheDesktopOrigin)
{
    struct Case
    {
        int areaWidth, areaHeight;
        juce::Point<int> expected;
    };

    const Case cases[] = {
        { 1440, 877, { 320, 78 } },
        { 1440, 900, { 320, 90 } },
        { 800, 720, { 0, 0 } },
        { 790, 700, { -5, -10 } }, // a shortfall of 10 and 20: minus half of it
        { 799, 719, { 0, 0 } },    // minus half of 1 truncates toward zero
        { 801, 721, { 0, 0 } },
        { 0, 0, { -400, -360 } },
    };

    for (auto& c : cases)
        EXPECT_EQ (AppClass::getCentredWindowPosition (c.areaWidth, c.areaHeight, 800, 720), c.expected)
            << c.areaWidth << " x " << c.areaHeight;
}
