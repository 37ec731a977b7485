#pragma once

#include <juce_core/juce_core.h>

#include "Resources_licence_txt.h"

namespace Resources
{
    /** The licence agreement shown on the page. */
    juce::String getLicenceText();
} // namespace Resources
