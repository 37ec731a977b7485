/*
 * Turns the compiled-in licence bytes into a string, decoding them as UTF-8.
 */
#include "Resources.h"

juce::String Resources::getLicenceText()
{
    return juce::String::fromUTF8 (licence_txt, (int) licence_txtSize);
}
