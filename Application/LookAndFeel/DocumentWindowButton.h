#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A title-bar button drawn as a small translucent tile with a dark symbol. */
class DocumentWindowButton : public juce::Button
{
public:
    DocumentWindowButton (const juce::String& name,
                          const juce::Colour& colour,
                          const juce::Path& normal,
                          const juce::Path& toggled);
    ~DocumentWindowButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //==============================================================================
    /** The tile's alpha for a state: 0.55 idle, 0.8 under the mouse, 1.0 under the mouse and
        held down; halved when disabled.
    */
    static float getBodyAlpha (bool isEnabled, bool isMouseOver, bool isButtonDown) noexcept;

    /** An alpha as the tiles' byte: the product's tiles scale by 255.996 and truncate, which
        differs from the framework's rounding at exactly one half (0x7F, not 0x80).
    */
    static juce::uint8 toAlphaByte (float alpha) noexcept;

    /** Where the symbol is drawn in a button of the given size. */
    static juce::Rectangle<float> getSymbolArea (int width, int height) noexcept;

    const juce::Colour& getBaseColour() const noexcept { return baseColour; }

private:
    juce::Colour baseColour;
    juce::Path normalShape;
    juce::Path toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocumentWindowButton)
};
