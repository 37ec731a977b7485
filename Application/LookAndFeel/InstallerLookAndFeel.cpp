/*
 * A dark look-and-feel for the installer's windows. The constructor writes a palette into the
 * colour table and installs this object as the default LookAndFeel, so components that have no
 * look of their own use these overrides. Most drawing overrides take fixed colours from the
 * anonymous namespace instead of the colour table, so changing a colour ID often has no effect on
 * them. The title-bar buttons are DocumentWindowButtons built from unit-square paths, and
 * positionDocumentWindowButtons lays them out from one edge of the title bar.
 */
#include "InstallerLookAndFeel.h"

#include "DocumentWindowButton.h"

namespace
{
    //==============================================================================
    // The palette.
    const juce::Colour titleText (0xFFA6A6A6);     // window title, file names in the file browser
    const juce::Colour text (0xFFB3B3B3);          // labels, editors, combo boxes, menus, alerts, caret
    const juce::Colour panel (0xFF212121);         // editors, combo boxes, highlights, panels
    const juce::Colour frameGrey (0xFF4C4C4C);     // alert frame, scroll-bar arrows
    const juce::Colour editorOutline (0xFF8296B4); // unfocused or read-only editors

    //==============================================================================
    // The drawing's own colours.
    const juce::Colour markGrey (0xFFA3A3A3); // combo arrow, "up" arrow, tick box, edited label
    const juce::Colour scrollSlot (0xFF0F0F0F);
    const juce::Colour scrollThumb (0xFF262626);
    const juce::Colour arrowOutline (0x80000000);
    const juce::Colour buttonFill (0xFF191919);
    const juce::Colour buttonHoverFill (0xFF200A15);
    const juce::Colour windowBody (0xFF141414);
    const juce::Colour nearBlack (0xFF0A0A0A); // alert fill, menu bar
    // The top byte of these ARGB values is well below 0xFF, so the alert icons are drawn
    // translucent over the near-black fill.
    const juce::Colour warningIcon (0x55FF5555);
    const juce::Colour infoIcon (0x605555FF);
    const juce::Colour questionIcon (0x40B69900);

    // Derived, as the product derives them.
    juce::Colour comboFrame() { return editorOutline.darker (0.3f); }          // 0xFF64738A
    juce::Colour pressedScrollArrow() { return frameGrey.contrasting (0.2f); } // 0xFF707070

    //==============================================================================
    // Title-bar tiles.
    const juce::Colour closeTile (0xFF7D3524);
    const juce::Colour minimiseTile (0xFF2A2A2A);
    const juce::Colour maximiseTile (0xFF7F5506);

    // Pixel widths of the title-bar buttons: the close button is wider than the minimise and
    // maximise buttons.
    constexpr int closeButtonWidth = 35;
    constexpr int otherButtonWidth = 24;

    // drawFittedText may squash text to 70% of its natural width before it truncates it.
    constexpr float textMinimumHorizontalScale = 0.7f;
    // The horizontal space kept free for the icon at the left of an alert's text; it does not
    // depend on the icon's actual size.
    constexpr int alertIconSpace = 90;

    // Each segment becomes a filled band of the given thickness. The coordinates are in a unit
    // square, so a thickness of 0.35 means 35% of the symbol's size once DocumentWindowButton
    // scales the path to fit.
    juce::Path makeLines (std::initializer_list<juce::Line<float>> lines, float thickness)
    {
        juce::Path path;

        for (auto& line : lines)
            path.addLineSegment (line, thickness);

        return path;
    }

    // An open L-shaped corner plus a square offset to (45, 45). Stroking at width 30 turns the
    // outline into filled bands that replace the path, so fillPath draws thick lines.
    juce::Path makeFullScreenSymbol()
    {
        juce::Path path;
        path.startNewSubPath (45.0f, 100.0f);
        path.lineTo (0.0f, 100.0f);
        path.lineTo (0.0f, 0.0f);
        path.lineTo (100.0f, 0.0f);
        path.lineTo (100.0f, 45.0f);
        path.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        juce::PathStrokeType (30.0f).createStrokedPath (path, path);
        return path;
    }
} // namespace

//==============================================================================
InstallerLookAndFeel::InstallerLookAndFeel()
{
    // Components read these entries through findColour. Several overrides below ignore them and
    // use fixed colours instead.
    setColour (juce::DocumentWindow::textColourId, titleText);
    setColour (juce::FileChooserDialogBox::titleTextColourId, text);
    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::arrowColourId, text);
    setColour (juce::ComboBox::buttonColourId, panel);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::black);
    setColour (juce::Label::textColourId, text);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::headerTextColourId, juce::Colours::darkgrey);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, panel);
    setColour (juce::AlertWindow::backgroundColourId, panel);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, frameGrey);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::orange);
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::highlightColourId, juce::Colours::grey);
    setColour (juce::TextEditor::outlineColourId, editorOutline);
    setColour (juce::TextEditor::backgroundColourId, panel);
    setColour (juce::ResizableWindow::backgroundColourId, panel);
    setColour (juce::ListBox::textColourId, text);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonColourId, juce::Colours::grey);
    setColour (juce::CaretComponent::caretColourId, text);

    // From here on, components with no LookAndFeel of their own use this object; constructing
    // another instance would make that one the default.
    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

InstallerLookAndFeel::~InstallerLookAndFeel() = default;

//==============================================================================
void InstallerLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Only the background comes from the box's colours. The arrow and frame are fixed, so
    // ComboBox::arrowColourId and outlineColourId do not change them.
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    juce::Path arrow;
    // A right-pointing chevron, scaled into a 6×6 square at (width − 10, height − 10): in a 100×24
    // box it spans from (90, 14) to (96, 20), 4 px from the right and bottom edges.
    arrow.startNewSubPath (0.0f, 1.0f);
    arrow.lineTo (1.0f, 0.0f);
    arrow.lineTo (0.0f, -1.0f);
    arrow.scaleToFit ((float) (width - 10), (float) (height - 10), 6.0f, 6.0f, true);

    g.setColour (markGrey);
    // The half-pixel shift puts the 1 px stroke on pixel centres, so it covers whole pixels
    // instead of blurring across two.
    g.strokePath (arrow, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.5f, 0.5f));

    g.setColour (comboFrame());
    g.drawRect (0, 0, width, height);
}

void InstallerLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    // The black fill covers the whole component; the slot colour then covers only the track
    // rectangle the scroll bar passes in.
    g.fillAll (juce::Colours::black);

    g.setColour (scrollSlot);
    g.fillRect (x, y, width, height);

    // No thumb is drawn when the scroll bar reports no room for one.
    if (thumbSize <= 0)
        return;

    // The thumb grows by half a pixel at both ends along the axis and shifts half a pixel across
    // it, so the 1 px black outline lands on pixel centres. Example: a vertical bar with x = 0,
    // start 10 and size 30 gives (0.5, 9.5, width, 31).
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<float> ((float) x + 0.5f, (float) thumbStartPosition - 0.5f, (float) width, (float) thumbSize + 1.0f)
                           : juce::Rectangle<float> ((float) thumbStartPosition - 0.5f, (float) y + 0.5f, (float) thumbSize + 1.0f, (float) height);

    juce::Path outline;
    outline.addRectangle (thumb);

    g.setColour (scrollThumb);
    g.fillRect (thumb);
    g.setColour (juce::Colours::black);
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void InstallerLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar&, int width, int height, int buttonDirection, bool, bool, bool shouldDrawButtonAsDown)
{
    const auto w = (float) width;
    const auto h = (float) height;
    juce::Path arrow;

    // The framework numbers directions 0 up, 1 right, 2 down and 3 left; the default branch draws
    // the left arrow for 3 and for any other value.
    switch (buttonDirection)
    {
        case 0: arrow.addTriangle (w * 0.5f, h * 0.2f, w * 0.1f, h * 0.7f, w * 0.9f, h * 0.7f); break;
        case 1: arrow.addTriangle (w * 0.6f, h * 0.5f, w * 0.2f, h * 0.2f, w * 0.2f, h * 0.8f); break;
        case 2: arrow.addTriangle (w * 0.5f, h * 0.8f, w * 0.1f, h * 0.3f, w * 0.9f, h * 0.3f); break;
        default: arrow.addTriangle (w * 0.3f, h * 0.5f, w * 0.7f, h * 0.2f, w * 0.7f, h * 0.8f); break;
    }

    // With proportions not kept, the triangle is stretched into a box 3 px in from each side and 6
    // px tall just above the middle. height / 2 is integer division, so a 16×16 button gives the
    // box (3, 5, 10, 6).
    arrow.scaleToFit (3.0f, (float) (height / 2 - 3), (float) (width - 6), 6.0f, false);

    g.setColour (shouldDrawButtonAsDown ? pressedScrollArrow() : frameGrey);
    g.fillPath (arrow);
    g.setColour (arrowOutline);
    g.strokePath (arrow, juce::PathStrokeType (0.5f));
}

//==============================================================================
std::pair<juce::Colour, juce::Colour> InstallerLookAndFeel::getFileBrowserRowColours (bool isDirectory, bool isItemSelected, int itemIndex)
{
    // The hue is always 0.1. Folders get saturation 0.5 and files stay grey. The pair is (edge,
    // middle) for a vertical gradient: an unselected even file row runs 0.08 → 0.07 → 0.08
    // brightness, an odd folder row runs 0.25 → 0.26, and a selected row runs 0.3 → 0.27.
    const auto saturation = isDirectory ? 0.5f : 0.0f;
    float brightness, delta;

    if (isItemSelected)
    {
        brightness = 0.3f;
        delta = -0.03f;
    }
    else if ((itemIndex & 1) != 0)
    {
        brightness = isDirectory ? 0.25f : 0.12f;
        delta = 0.01f;
    }
    else
    {
        brightness = isDirectory ? 0.2f : 0.08f;
        delta = -0.01f;
    }

    return { juce::Colour::fromHSV (0.1f, saturation, brightness, 1.0f),
             juce::Colour::fromHSV (0.1f, saturation, brightness + delta, 1.0f) };
}

void InstallerLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename, juce::Image*, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&)
{
    const auto [edge, middle] = getFileBrowserRowColours (isDirectory, isItemSelected, itemIndex);

    juce::ColourGradient gradient (edge, 0.0f, 0.0f, edge, 0.0f, (float) height, false);
    gradient.addColour (0.5, middle);
    g.setGradientFill (gradient);
    g.fillAll();

    g.setColour (titleText);
    g.setFont ((float) height * 0.7f);

    // Lists 450 px wide or narrower, and all folder rows, show only the name. Wider lists split
    // file rows into columns at 70% and 80% of the width.
    if (width <= 450 || isDirectory)
    {
        g.drawFittedText (filename, 15, 0, width - 15, height, juce::Justification::centredLeft, 1, textMinimumHorizontalScale);
        return;
    }

    // Example: a width of 600 gives sizeX 420 and dateX 480. The size is right-aligned in 420–472
    // and the date in 480–592, leaving 8 px before each column boundary.
    const auto sizeX = (int) std::nearbyint ((double) width * 0.7);
    const auto dateX = (int) std::nearbyint ((double) width * 0.8);

    g.drawFittedText (filename, 15, 0, sizeX - 15, height, juce::Justification::centredLeft, 1, textMinimumHorizontalScale);

    g.setFont (juce::Font (10.0f));
    g.setColour (juce::Colours::grey);
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - 8 - sizeX, height, juce::Justification::centredRight, 1, textMinimumHorizontalScale);
    g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1, textMinimumHorizontalScale);
}

juce::Button* InstallerLookAndFeel::createFileBrowserGoUpButton()
{
    // The returned button is new, and the caller takes ownership of it. setImages keeps its own
    // copy of the drawable, so the local arrowImage may go out of scope.
    auto* goUpButton = new juce::DrawableButton ("up", juce::DrawableButton::ImageOnButtonBackground);

    juce::Path arrowPath;
    // An upward arrow in a 100-unit box: shaft 40 wide, head 100 wide and 50 long; the button
    // scales it to fit.
    arrowPath.addArrow ({ 50.0f, 100.0f, 50.0f, 0.0f }, 40.0f, 100.0f, 50.0f);

    juce::DrawablePath arrowImage;
    arrowImage.setFill (markGrey);
    arrowImage.setPath (arrowPath);

    goUpButton->setImages (&arrowImage);
    return goUpButton;
}

//==============================================================================
void InstallerLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool shouldDrawButtonAsHighlighted, bool)
{
    // The colour argument passed by the caller is ignored; the fill depends only on hover. The
    // rectangle starts at (1, 1) and reaches the button's right and bottom edges.
    const auto outer = juce::Rectangle<int> (1, 1, button.getWidth() - 1, button.getHeight() - 1);

    g.setColour (shouldDrawButtonAsHighlighted ? buttonHoverFill : buttonFill);
    g.fillRect (outer);

    // The rectangles have integer edges, so shifting by −0.5 makes each 1 px stroke cover exactly
    // one pixel row or column.
    const auto toPixelCentres = juce::AffineTransform::translation (-0.5f, -0.5f);

    juce::Path inner;
    inner.addRoundedRectangle (outer.reduced (1).toFloat(), 1.0f);
    // The inner ring turns light grey while the button or one of its children has keyboard focus.
    g.setColour (button.hasKeyboardFocus (true) ? juce::Colours::lightgrey : juce::Colours::darkgrey);
    g.strokePath (inner, juce::PathStrokeType (1.0f), toPixelCentres);

    juce::Path frame;
    frame.addRoundedRectangle (outer.toFloat(), 1.0f);
    g.setColour (juce::Colours::black);
    g.strokePath (frame, juce::PathStrokeType (1.0f), toPixelCentres);
}

void InstallerLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (juce::Font (16.0f));
    g.setColour (button.isEnabled() ? juce::Colours::lightgrey : juce::Colours::grey);
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centred, 1, textMinimumHorizontalScale);
}

void InstallerLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float, bool ticked, bool, bool, bool)
{
    // The box's side is 2 × trunc(w / 2) − 5: w = 20 gives 15 and w = 15 gives 9. The height
    // argument is ignored.
    const auto side = (float) (2 * (int) (w / 2.0f) - 5);
    // The position is truncated to whole pixels and then offset by 0.5, so the 1 px outline falls
    // on pixel centres.
    const juce::Rectangle<float> box ((float) (int) (x - 1.0f) - 0.5f, (float) (int) y + 2.5f, side, side);

    g.setColour (markGrey);
    g.drawRoundedRectangle (box, 2.0f, 1.0f);

    // The tick is a solid square: the box's enclosing integer rectangle shrunk by 2 px on every
    // side.
    if (ticked)
        g.fillRect (box.getSmallestIntegerContainer().reduced (2));
}

//==============================================================================
int InstallerLookAndFeel::getAlertIconSize (int alertHeight) noexcept
{
    // Icons are at most 50 px; alerts shorter than 40 px get an icon of height + 10.
    return juce::jmin (50, alertHeight + 10);
}

int InstallerLookAndFeel::getAlertIconSpace (juce::MessageBoxIconType iconType) noexcept
{
    return iconType == juce::MessageBoxIconType::NoIcon ? 0 : alertIconSpace;
}

void InstallerLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll (nearBlack);

    const auto iconType = alert.getAlertType();
    const auto iconSize = getAlertIconSize (alert.getHeight());

    if (iconType != juce::MessageBoxIconType::NoIcon)
    {
        const auto size = (float) iconSize;
        juce::Path icon;
        juce::Colour colour;
        juce::String glyph;

        if (iconType == juce::MessageBoxIconType::WarningIcon)
        {
            // The apex is centred on top (iconSize / 2 is integer division), and the base runs
            // along the bottom of a square of the icon's size placed at (30, 30).
            icon.addTriangle (30.0f + (float) (iconSize / 2), 30.0f, 30.0f + size, 30.0f + size, 30.0f, 30.0f + size);
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = warningIcon;
            glyph = "!";
        }
        else
        {
            icon.addEllipse (30.0f, 30.0f, size, size);
            const auto isInfo = iconType == juce::MessageBoxIconType::InfoIcon;
            colour = isInfo ? infoIcon : questionIcon;
            glyph = isInfo ? "i" : "?";
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (size * 0.9f, juce::Font::bold), glyph, 30.0f, 30.0f, size, size,
                              juce::Justification::centred, 0, textMinimumHorizontalScale);
        // The glyph's outline is appended to the shape. With even-odd filling, the overlapping
        // areas become holes, so the letter shows as a cut-out in the icon.
        glyphs.createPath (icon);
        icon.setUsingNonZeroWinding (false);

        g.setColour (colour);
        g.fillPath (icon);
    }

    auto textBounds = textArea;
    // With an icon, the text starts 90 px to the right of the area's left edge; with no icon it
    // keeps the full area.
    textBounds.removeFromLeft (getAlertIconSpace (iconType));

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textBounds.toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight());
}

void InstallerLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Disabled editors get neither an outline nor a bevel.
    if (! editor.isEnabled())
        return;

    // Read-only editors keep the plain outline even while they have focus.
    const auto isFocused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();

    g.setColour (editor.findColour (isFocused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height);

    g.setOpacity (1.0f);
    auto shadow = editor.findColour (juce::TextEditor::shadowColourId);

    if (isFocused)
        shadow = shadow.withMultipliedAlpha (0.75f);

    // Passing height + 2 places the bottom bevel 2 px below the editor's bottom edge. A focused
    // editor's shadow is drawn at 75% of its alpha.
    juce::LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 3, shadow, shadow, false, true);
}

void InstallerLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Labels hand their own colours to the editor they open: this is the text colour while editing.
    label.setColour (juce::TextEditor::textColourId, markGrey);

    // The background is filled in every state, including while the label is being edited.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While editing, the editor draws the text and this override draws only a frame. The text
    // colour written to the label here stays after editing ends, so the label is drawn in markGrey
    // from then on.
    if (label.isBeingEdited())
    {
        if (label.isEnabled())
        {
            label.setColour (juce::Label::textColourId, markGrey);
            g.setColour (markGrey);
            g.drawRect (label.getLocalBounds());
        }

        return;
    }

    // Disabled labels draw both their text and their outline at half alpha.
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    // The line limit is how many font-height lines fit in the area, never less than 1: a 40 px
    // area with a 15 px font allows 2 lines.
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

void InstallerLookAndFeel::fillResizableWindowBackground (juce::Graphics& g, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&)
{
    // The window body always uses this fixed colour; ResizableWindow::backgroundColourId set above
    // does not reach this fill.
    g.fillAll (windowBody);
}

//==============================================================================
void InstallerLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    // The menu bar shares the alert boxes' near-black fill.
    g.fillAll (nearBlack);
}

juce::Font InstallerLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return juce::Font (15.0f);
}

int InstallerLookAndFeel::getDefaultMenuBarHeight()
{
    return 25;
}

//==============================================================================
juce::Button* InstallerLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Each symbol is drawn in a unit square, and DocumentWindowButton scales it into its symbol
    // area.
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        const auto cross = makeLines ({ { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } }, 0.35f);
        return new DocumentWindowButton ("Close", closeTile, cross, cross);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        const auto bar = makeLines ({ { 0.0f, 0.5f, 1.0f, 0.5f } }, 0.25f);
        return new DocumentWindowButton ("Minimise", minimiseTile, bar, bar);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        const auto plus = makeLines ({ { 0.5f, 0.0f, 0.5f, 1.0f }, { 0.0f, 0.5f, 1.0f, 0.5f } }, 0.25f);
        // Only the maximise button changes its symbol when toggled; the other two pass the same
        // path for both states.
        return new DocumentWindowButton ("Tobri Window Size", maximiseTile, plus, makeFullScreenSymbol());
    }

    return nullptr;
}

void InstallerLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    // On the right, layout starts at the close button's slot at the far end and moves leftward; on
    // the left, it starts at titleBarX and moves rightward. Example: with x 0 and width 400,
    // right-side placement puts close at 365, maximise at 341 and minimise at 317; left-side
    // placement puts them at 0, 35 and 59.
    auto x = positionTitleBarButtonsOnLeft ? titleBarX : titleBarX + titleBarW - closeButtonWidth;

    if (closeButton != nullptr)
    {
        closeButton->setBounds (x, titleBarY, closeButtonWidth, titleBarH);
        // Moving left steps by the width of the next button (24 px), not the close button's 35 px.
        x += positionTitleBarButtonsOnLeft ? closeButtonWidth : -otherButtonWidth;
    }

    // On the right, maximise sits next to close; on the left, minimise does.
    auto* first = positionTitleBarButtonsOnLeft ? minimiseButton : maximiseButton;
    auto* second = positionTitleBarButtonsOnLeft ? maximiseButton : minimiseButton;

    if (first != nullptr)
    {
        first->setBounds (x, titleBarY, otherButtonWidth, titleBarH);
        x += positionTitleBarButtonsOnLeft ? otherButtonWidth : -otherButtonWidth;
    }

    // A null button does not advance x, so the next button takes its slot and no gap is left.
    if (second != nullptr)
        second->setBounds (x, titleBarY, otherButtonWidth, titleBarH);
}
