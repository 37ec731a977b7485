#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The installer's dark look and feel; it makes itself the process-wide default. */
class InstallerLookAndFeel : public juce::LookAndFeel_V3
{
public:
    InstallerLookAndFeel();
    ~InstallerLookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerLookAndFeel)
};
