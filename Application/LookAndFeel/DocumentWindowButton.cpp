/*
 * Paints a title-bar button as a translucent rounded tile with a radial gradient, a thin frame and
 * a dark symbol that switches with the toggle state. The static helpers turn the button state into
 * an alpha, convert that alpha to a byte, and place the symbol; paintButton combines them on every
 * repaint.
 */
#include "DocumentWindowButton.h"

namespace
{
    // The gradient points are fixed pixel positions and do not scale with the button's size, so a
    // tile wider than 27 px shows the plain base colour beyond the outer point.
    constexpr float gradientCentreBrightening = 0.2f;
    constexpr float frameBrightening = 0.1f;
    const juce::Point<float> gradientCentre { 6.0f, 5.0f };
    const juce::Point<float> gradientOuter { 27.0f, 20.0f };
    const juce::Colour symbolColour = juce::Colours::black;
} // namespace

DocumentWindowButton::DocumentWindowButton (const juce::String& name,
                                            const juce::Colour& colour,
                                            const juce::Path& normal,
                                            const juce::Path& toggled)
    : juce::Button (name),
      baseColour (colour),
      normalShape (normal),
      toggledShape (toggled)
{
}

DocumentWindowButton::~DocumentWindowButton() = default;

float DocumentWindowButton::getBodyAlpha (bool isEnabled, bool isMouseOver, bool isButtonDown) noexcept
{
    // Worked values: enabled and hovered but not pressed gives 0.8; disabled and idle gives 0.55 ×
    // 0.5 = 0.275.
    auto alpha = isMouseOver ? (isButtonDown ? 1.0f : 0.8f) : 0.55f;
    return isEnabled ? alpha : alpha * 0.5f;
}

juce::uint8 DocumentWindowButton::toAlphaByte (float alpha) noexcept
{
    // jlimit keeps out-of-range input from wrapping the byte; for example, 0.275 × 255.996 =
    // 70.399, which truncates to 70.
    return (juce::uint8) juce::jlimit (0.0f, 255.0f, alpha * 255.996f);
}

juce::Rectangle<float> DocumentWindowButton::getSymbolArea (int width, int height) noexcept
{
    // The insets are 8 px left, 6 px top, 6 px right and 6 px bottom; a 24×20 button gets the area
    // (8, 6, 10, 8).
    return { 8.0f, 6.0f, (float) (width - 14), (float) (height - 12) };
}

void DocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto alpha = getBodyAlpha (isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto bodyAlpha = toAlphaByte (alpha);
    // The body is inset 1 px on each side horizontally and keeps the button's full height.
    const juce::Rectangle<float> body (1.0f, 0.0f, (float) (getWidth() - 2), (float) getHeight());

    // Both gradient stops share the body alpha, so the whole tile fades evenly; the final true
    // makes the gradient radial around gradientCentre.
    g.setGradientFill (juce::ColourGradient (baseColour.brighter (gradientCentreBrightening).withAlpha (bodyAlpha), gradientCentre,
                                             baseColour.withAlpha (bodyAlpha), gradientOuter,
                                             true));
    g.fillRoundedRectangle (body, 1.0f);

    // The frame gets no alpha, so it stays at full strength even when the tile is disabled or
    // idle.
    g.setColour (baseColour.brighter (frameBrightening));
    g.drawRoundedRectangle (body.translated (0.5f, 0.0f), 2.0f, 1.0f);

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    // The symbol is slightly fainter than the body; for example, idle 0.55 × 0.9 = 0.495, which
    // becomes byte 126.
    g.setColour (symbolColour.withAlpha (toAlphaByte (alpha * 0.9f)));
    // The symbol keeps its proportions and is centred in the symbol area, so unit-square paths fit
    // any button size.
    g.fillPath (shape, shape.getTransformToScaleToFit (getSymbolArea (getWidth(), getHeight()), true, juce::Justification::centred));
}
