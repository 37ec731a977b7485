#include "Resources.h"

juce::String Resources::getLicenceText()
{
    return juce::String::fromUTF8 (licence_txt, licence_txtSize);
}
