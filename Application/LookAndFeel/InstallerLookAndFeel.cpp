#include "InstallerLookAndFeel.h"

InstallerLookAndFeel::InstallerLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

InstallerLookAndFeel::~InstallerLookAndFeel() = default;
