/*
 * Paints with the installer's look and feel into off-screen images and checks chosen pixels: the
 * colour table, menu bar, combo box, scroll bar, file browser rows, push buttons, tick box, alert
 * boxes, text editor and label outlines, window background and the title bar buttons and their
 * layout. Each test gets its own InstallerLookAndFeel, which becomes the process default while it
 * lives; the fixture clears the default again. Helpers compare images pixel by pixel, find the box
 * around everything not in a background colour, and look for a colour in an area. Tests that need
 * keyboard focus put a component on the desktop and skip when the display gives none.
 */
#include "TestHelpers.h"

#include "LookAndFeel/DocumentWindowButton.h"
#include "LookAndFeel/InstallerLookAndFeel.h"

namespace
{
    using juce::Colour;

    struct LookAndFeelFixture : public ::testing::Test
    {
        // Making it sets it as the default look and feel, which ColourTableAndDefault checks.
        InstallerLookAndFeel lookAndFeel;

        // The destructor body runs before the member is destroyed, so the process default never
        // points at a destroyed object.
        ~LookAndFeelFixture() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        /** Paints into a fresh, transparent image of the given size. */
        template <typename Painter>
        static juce::Image paint (int width, int height, Painter&& painter)
        {
            // The last argument clears the image, so every pixel starts fully transparent and
            // anything painted stands out.
            juce::Image image (juce::Image::ARGB, width, height, true);
            juce::Graphics g (image);
            painter (g);
            return image;
        }
    };

    // Packs the pixel as one ARGB number, so it compares directly with the hex constants.
    juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

    // Only a's area is compared, so b must be at least as large as a.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    /** The bounds of the pixels that differ from the given colour. */
    juce::Rectangle<int> boundsOfPixelsOtherThan (const juce::Image& image, juce::uint32 background)
    {
        // Starts empty and grows by union with each differing pixel; it stays empty when every
        // pixel matches, which is how the tests check that nothing was drawn.
        juce::Rectangle<int> bounds;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (argb (image, x, y) != background)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
        return bounds;
    }

    bool containsColour (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (argb (image, x, y) == colour)
                    return true;
        return false;
    }
} // namespace

TEST_F (LookAndFeelFixture, ColourTableAndDefault)
{
    // Each colour id is looked up on the look and feel itself; the id is printed in hex when a
    // value differs.
    const std::pair<int, juce::uint32> table[] = {
        { juce::DocumentWindow::textColourId, 0xFFA6A6A6 },
        { juce::FileChooserDialogBox::titleTextColourId, 0xFFB3B3B3 },
        { juce::ComboBox::backgroundColourId, 0xFF212121 },
        { juce::ComboBox::textColourId, 0xFFB3B3B3 },
        { juce::ComboBox::arrowColourId, 0xFFB3B3B3 },
        { juce::ComboBox::buttonColourId, 0xFF212121 },
        { juce::ComboBox::outlineColourId, 0xFF000000 },
        { juce::Label::textColourId, 0xFFB3B3B3 },
        { juce::PopupMenu::backgroundColourId, 0xFF000000 },
        { juce::PopupMenu::textColourId, 0xFFB3B3B3 },
        { juce::PopupMenu::headerTextColourId, 0xFF555555 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF212121 },
        { juce::AlertWindow::backgroundColourId, 0xFF212121 },
        { juce::AlertWindow::textColourId, 0xFFB3B3B3 },
        { juce::AlertWindow::outlineColourId, 0xFF4C4C4C },
        { juce::TextEditor::focusedOutlineColourId, 0xFFFFA500 },
        { juce::TextEditor::textColourId, 0xFFB3B3B3 },
        { juce::TextEditor::highlightColourId, 0xFF808080 },
        { juce::TextEditor::outlineColourId, 0xFF8296B4 },
        { juce::TextEditor::backgroundColourId, 0xFF212121 },
        { juce::ResizableWindow::backgroundColourId, 0xFF212121 },
        { juce::ListBox::textColourId, 0xFFB3B3B3 },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::TextButton::buttonColourId, 0xFF808080 },
        { juce::CaretComponent::caretColourId, 0xFFB3B3B3 },
    };

    for (auto& [id, value] : table)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), value) << std::hex << id;

    // Constructing the look and feel made it the process default.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);

    // A colour a component sets on itself wins where the drawing reads it through the component.
    juce::Label label;
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::red);
}

TEST_F (LookAndFeelFixture, MenuBar)
{
    juce::MenuBarComponent bar;
    // The menu bar is 25 high, and its font is 15 high and plain whatever the item's text and
    // index, an empty title included.
    EXPECT_EQ (lookAndFeel.getDefaultMenuBarHeight(), 25);

    for (auto* itemText : { "", "File", "A much longer menu title" })
        for (auto index : { 0, 3 })
        {
            const auto font = lookAndFeel.getMenuBarFont (bar, index, itemText);
            EXPECT_EQ (font.getHeight(), 15.0f);
            EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
        }

    for (auto mouseOver : { false, true })
    {
        const auto image = LookAndFeelFixture::paint (120, 25, [&] (juce::Graphics& g)
                                                      { lookAndFeel.drawMenuBarBackground (g, 120, 25, mouseOver, bar); });
        // The background is one flat colour over the whole bar, hovered or not.
        EXPECT_TRUE (boundsOfPixelsOtherThan (image, 0xFF0A0A0A).isEmpty());
    }
}

TEST_F (LookAndFeelFixture, ComboBox)
{
    juce::ComboBox box;
    box.setSize (80, 25);
    // Draws at the box's full 80 x 25, with the button area starting at x 60, 20 wide and 25 high.
    auto draw = [&] (bool down)
    {
        return LookAndFeelFixture::paint (80, 25, [&] (juce::Graphics& g)
                                          { lookAndFeel.drawComboBox (g, 80, 25, down, 60, 0, 20, 25, box); });
    };

    const auto released = draw (false);
    EXPECT_TRUE (sameImages (released, draw (true))) << "pressed looks the same";

    // The frame is the darker blue-grey whatever the box's outline colour.
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    const auto image = draw (false);
    EXPECT_TRUE (sameImages (released, image));

    // Two corners and the middles of the right and bottom edges all carry the frame colour.
    for (auto [x, y] : { std::pair { 0, 0 }, { 79, 12 }, { 40, 24 }, { 0, 24 } })
        EXPECT_EQ (argb (image, x, y), 0xFF64738Au) << x << "," << y;

    EXPECT_EQ (argb (image, 30, 12), 0xFF212121u);

    // The chevron: 3 x 6 in the 6 x 6 square at (70, 15), moved half a pixel; nothing else inside.
    const auto inside = image.getClippedImage ({ 1, 1, 78, 23 });
    const auto arrow = boundsOfPixelsOtherThan (inside, 0xFF212121).translated (1, 1);
    // The 7 x 8 box from (70, 15) allows for the half-pixel shift and anti-aliasing; the height
    // check makes sure the chevron is drawn at least 6 high.
    EXPECT_TRUE (juce::Rectangle<int> (70, 15, 7, 8).contains (arrow)) << arrow.toString();
    EXPECT_GE (arrow.getHeight(), 6);

    // The background, unlike the outline, follows the box's own colour.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::blue);
    EXPECT_EQ (argb (draw (false), 30, 12), 0xFF0000FFu);
}

TEST_F (LookAndFeelFixture, ScrollBarAndItsArrows)
{
    juce::ScrollBar bar (true);

    // A thumb size of 0 draws only the track: black outside the 2-pixel inset and one flat colour
    // inside it.
    const auto empty = LookAndFeelFixture::paint (16, 100, [&] (juce::Graphics& g)
                                                  { lookAndFeel.drawScrollbar (g, bar, 2, 2, 12, 96, true, 0, 0, true, true); });
    EXPECT_EQ (argb (empty, 0, 0), 0xFF000000u);
    EXPECT_EQ (argb (empty, 15, 99), 0xFF000000u);
    EXPECT_TRUE (boundsOfPixelsOtherThan (empty.getClippedImage ({ 2, 2, 12, 96 }), 0xFF0F0F0F).isEmpty());

    // A thumb from 20 to 50 along the 100-pixel height: y 35 lies on the thumb, y 5 and y 80 on
    // the track.
    const auto withThumb = LookAndFeelFixture::paint (16, 100, [&] (juce::Graphics& g)
                                                      { lookAndFeel.drawScrollbar (g, bar, 0, 0, 16, 100, true, 20, 30, false, false); });
    EXPECT_EQ (argb (withThumb, 8, 35), 0xFF262626u);
    EXPECT_EQ (argb (withThumb, 8, 5), 0xFF0F0F0Fu);
    EXPECT_EQ (argb (withThumb, 8, 80), 0xFF0F0F0Fu);

    struct Case
    {
        int direction;
        juce::Point<int> inside;
    };

    // For each of the directions 0 to 3 the arrow lies within (2, 4, 12, 8) and covers at least
    // (3, 5, 10, 6); each sample point lies on that arrow, which is lighter when pressed.
    for (auto c : { Case { 0, { 8, 9 } }, Case { 1, { 6, 8 } }, Case { 2, { 8, 7 } }, Case { 3, { 10, 8 } } })
    {
        for (auto down : { false, true })
        {
            const auto image = LookAndFeelFixture::paint (16, 16, [&] (juce::Graphics& g)
                                                          { lookAndFeel.drawScrollbarButton (g, bar, 16, 16, c.direction, true, false, down); });
            // A background of 0 is transparent: the button paints only its arrow.
            const auto drawn = boundsOfPixelsOtherThan (image, 0);
            EXPECT_TRUE (juce::Rectangle<int> (2, 4, 12, 8).contains (drawn)) << c.direction << " " << drawn.toString();
            EXPECT_TRUE (drawn.contains (juce::Rectangle<int> (3, 5, 10, 6))) << c.direction << " " << drawn.toString();
            EXPECT_EQ (argb (image, c.inside.x, c.inside.y), down ? 0xFF707070u : 0xFF4C4C4Cu) << c.direction;
        }
    }
}

TEST_F (LookAndFeelFixture, FileBrowserRows)
{
    struct Case
    {
        bool folder, selected;
        int index;
        juce::uint32 edge, middle;
    };

    // A selected row ignores its index; unselected rows alternate, even indices sharing one pair
    // of colours and odd indices another, for files and folders alike.
    const Case cases[] = {
        { false, true, 0, 0xFF4C4C4C, 0xFF454545 },
        { false, true, 1, 0xFF4C4C4C, 0xFF454545 },
        { true, true, 0, 0xFF4C3D26, 0xFF453722 },
        { true, true, 7, 0xFF4C3D26, 0xFF453722 },
        { false, false, 0, 0xFF141414, 0xFF121212 },
        { false, false, 1, 0xFF1F1F1F, 0xFF212121 },
        { false, false, 2, 0xFF141414, 0xFF121212 },
        { true, false, 0, 0xFF33291A, 0xFF302718 },
        { true, false, 1, 0xFF403320, 0xFF423521 },
        { true, false, 3, 0xFF403320, 0xFF423521 },
    };

    for (auto& c : cases)
    {
        // Returns the gradient's edge and middle colours for the kind of row.
        const auto [edge, middle] = InstallerLookAndFeel::getFileBrowserRowColours (c.folder, c.selected, c.index);
        EXPECT_EQ (edge.getARGB(), c.edge) << c.folder << c.selected << c.index;
        EXPECT_EQ (middle.getARGB(), c.middle) << c.folder << c.selected << c.index;
    }

    juce::TimeSliceThread thread ("rows");
    juce::DirectoryContentsList list (nullptr, thread);
    juce::FileListComponent display (list);

    // Draws a 20-high row with a name, size and date and no icon; the index picks the row's
    // colours.
    auto drawRow = [&] (int width, bool folder, int index)
    {
        return LookAndFeelFixture::paint (width, 20, [&] (juce::Graphics& g)
                                          { lookAndFeel.drawFileBrowserRow (g, width, 20, juce::File(), "a.txt", nullptr, "12 KB", "1 Jan 2020", folder, false, index, display); });
    };

    // The gradient starts at the top edge; the top pixel row is within one step of it.
    EXPECT_NEAR ((int) drawRow (450, false, 0).getPixelAt (200, 0).getRed(), 0x14, 1);
    EXPECT_NEAR ((int) drawRow (450, false, 1).getPixelAt (200, 0).getRed(), 0x1F, 1);

    // Size and date only for a file in a row wider than 450; no icon, the name starts at 15.
    // (The background varies only from top to bottom: anything else in a pixel row is text.)
    auto hasTextBetween = [] (const juce::Image& row, int left, int right, int background)
    {
        for (int y = 0; y < row.getHeight(); ++y)
            for (int x = left; x < right; ++x)
                if (row.getPixelAt (x, y) != row.getPixelAt (background, y))
                    return true;
        return false;
    };
    // Looks from x 300 up to the last two columns and uses the second-to-last column as the
    // background.
    auto hasTextRightOfTheName = [&] (const juce::Image& row)
    { return hasTextBetween (row, 300, row.getWidth() - 2, row.getWidth() - 2); };
    // 450 is the widest row without size and date; at 451 they show for a file but not for a
    // folder.
    EXPECT_FALSE (hasTextRightOfTheName (drawRow (450, false, 0)));
    EXPECT_TRUE (hasTextRightOfTheName (drawRow (451, false, 0)));
    EXPECT_FALSE (hasTextRightOfTheName (drawRow (451, true, 0)));

    const auto row = drawRow (451, false, 0);
    EXPECT_FALSE (hasTextBetween (row, 0, 15, 0)) << "no icon";
    EXPECT_TRUE (hasTextBetween (row, 15, 40, 0));

    // The go-up button is a drawable button named "up" whose image sits on a button background.
    std::unique_ptr<juce::Button> up (lookAndFeel.createFileBrowserGoUpButton());
    ASSERT_NE (dynamic_cast<juce::DrawableButton*> (up.get()), nullptr);
    EXPECT_EQ (up->getName(), "up");
    EXPECT_EQ (static_cast<juce::DrawableButton*> (up.get())->getStyle(), juce::DrawableButton::ImageOnButtonBackground);
}

TEST_F (LookAndFeelFixture, PushButtons)
{
    juce::TextButton button ("Go");
    button.setSize (100, 30);

    // The fill depends only on the hover state; pressing changes nothing. Around it are an outer
    // black frame and, one pixel in, an inner frame in the unfocused colour.
    for (auto [over, down, fill] : { std::tuple { true, false, 0xFF200A15u }, { true, true, 0xFF200A15u }, { false, false, 0xFF191919u }, { false, true, 0xFF191919u } })
    {
        const auto image = LookAndFeelFixture::paint (100, 30, [&] (juce::Graphics& g)
                                                      { lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, over, down); });
        EXPECT_EQ (argb (image, 50, 15), fill) << over << down;
        EXPECT_EQ (argb (image, 0, 15), 0xFF000000u);
        EXPECT_EQ (argb (image, 99, 15), 0xFF000000u);
        EXPECT_EQ (argb (image, 50, 0), 0xFF000000u);
        EXPECT_EQ (argb (image, 1, 15), 0xFF555555u) << "inner frame without focus";
        EXPECT_EQ (argb (image, 98, 15), 0xFF555555u);
        EXPECT_EQ (argb (image, 50, 1), 0xFF555555u);
    }

    // Draws only the caption; a disabled caption uses a different colour and no pixel of the
    // enabled one.
    auto caption = [&] (bool enabled)
    {
        button.setEnabled (enabled);
        return LookAndFeelFixture::paint (100, 30, [&] (juce::Graphics& g)
                                          { lookAndFeel.drawButtonText (g, button, false, false); });
    };

    EXPECT_TRUE (containsColour (caption (true), { 0, 0, 100, 30 }, 0xFFD3D3D3));
    EXPECT_TRUE (containsColour (caption (false), { 0, 0, 100, 30 }, 0xFF808080));
    EXPECT_FALSE (containsColour (caption (false), { 0, 0, 100, 30 }, 0xFFD3D3D3));
}

TEST_F (LookAndFeelFixture, PushButtonWithKeyboardFocus)
{
    juce::Component window;
    juce::TextButton button ("Go");
    window.setBounds (100, 100, 200, 100);
    window.addAndMakeVisible (button);
    button.setBounds (10, 10, 100, 30);
    // The button needs a real desktop window to take the keyboard focus, and the messages are
    // pumped so that the focus change arrives.
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    button.grabKeyboardFocus();
    pumpMessages (100);

    if (! button.hasKeyboardFocus (true))
        GTEST_SKIP() << "the display gave no keyboard focus";

    const auto image = LookAndFeelFixture::paint (100, 30, [&] (juce::Graphics& g)
                                                  { lookAndFeel.drawButtonBackground (g, button, {}, false, false); });
    // With focus only the inner frame changes colour; the outer one stays black.
    EXPECT_EQ (argb (image, 1, 15), 0xFFD3D3D3u);
    EXPECT_EQ (argb (image, 0, 15), 0xFF000000u);
}

TEST_F (LookAndFeelFixture, TickBoxFillsAnIntegerSquare)
{
    juce::ToggleButton toggle;
    // The tick box is asked for x 4, y 0, 16.5 wide and 99 high; in the checked area the fill
    // covers exactly x and y from 4 to 11, an 8 x 8 square of whole pixels, with the box's edges
    // at x 2 and 13.
    const auto ticked = LookAndFeelFixture::paint (24, 20, [&] (juce::Graphics& g)
                                                   { lookAndFeel.drawTickBox (g, toggle, 4.0f, 0.0f, 16.5f, 99.0f, true, true, false, false); });

    for (int y = 3; y <= 12; ++y)
        for (int x = 3; x <= 12; ++x)
        {
            const auto inFill = x >= 4 && x < 12 && y >= 4 && y < 12;
            EXPECT_EQ (argb (ticked, x, y) == 0xFFA3A3A3u, inFill) << x << "," << y;
        }

    EXPECT_EQ (argb (ticked, 2, 8), 0xFFA3A3A3u) << "the box's left edge";
    EXPECT_EQ (argb (ticked, 13, 8), 0xFFA3A3A3u) << "the box's right edge";

    const auto unticked = LookAndFeelFixture::paint (24, 20, [&] (juce::Graphics& g)
                                                     { lookAndFeel.drawTickBox (g, toggle, 4.0f, 0.0f, 16.5f, 99.0f, false, true, false, false); });
    // Without the tick nothing is painted where the fill would be.
    EXPECT_EQ (argb (unticked, 7, 7), 0u);
}

TEST_F (LookAndFeelFixture, AlertBoxes)
{
    // For a small and a large argument the icon size is 40 and 50; the space kept beside the text
    // is 0 without an icon and 90 with one.
    EXPECT_EQ (InstallerLookAndFeel::getAlertIconSize (30), 40);
    EXPECT_EQ (InstallerLookAndFeel::getAlertIconSize (200), 50);
    EXPECT_EQ (InstallerLookAndFeel::getAlertIconSpace (juce::MessageBoxIconType::NoIcon), 0);
    EXPECT_EQ (InstallerLookAndFeel::getAlertIconSpace (juce::MessageBoxIconType::WarningIcon), 90);

    struct Case
    {
        juce::MessageBoxIconType type;
        Colour colour;
        juce::Point<int> onShape;
    };

    // The alert's body colour, used below as the expected background.
    const auto fill = Colour (0xFF0A0A0A);

    // Each icon type has its own translucent colour; the sample point lies on its shape, so the
    // pixel should be that colour laid over the body fill.
    for (auto c : { Case { juce::MessageBoxIconType::WarningIcon, Colour (0x55FF5555), { 36, 77 } },
                    Case { juce::MessageBoxIconType::InfoIcon, Colour (0x605555FF), { 40, 55 } },
                    Case { juce::MessageBoxIconType::QuestionIcon, Colour (0x40B69900), { 40, 55 } } })
    {
        juce::AlertWindow alert ("Title", {}, c.type);
        alert.setSize (400, 200);
        juce::TextLayout layout;
        const auto image = LookAndFeelFixture::paint (400, 200, [&] (juce::Graphics& g)
                                                      { lookAndFeel.drawAlertBox (g, alert, { 20, 20, 360, 160 }, layout); });

        // The middle of the body is the plain fill, and the outermost pixels on the left edge and
        // in the bottom-right corner have the outline colour.
        EXPECT_EQ (argb (image, 200, 150), fill.getARGB());
        EXPECT_EQ (argb (image, 0, 100), 0xFF4C4C4Cu);
        EXPECT_EQ (argb (image, 399, 199), 0xFF4C4C4Cu);

        // overlaidWith blends the translucent icon colour over the opaque fill; a tolerance of 2
        // absorbs rounding.
        const auto expected = fill.overlaidWith (c.colour);
        const auto actual = image.getPixelAt (c.onShape.x, c.onShape.y);
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << (int) c.type;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << (int) c.type;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << (int) c.type;

        // The glyph is cut out of the shape: somewhere in the middle the fill shows through.
        EXPECT_TRUE (containsColour (image, { 45, 45, 20, 30 }, fill.getARGB())) << (int) c.type;
        // With an empty layout only the icon differs from the fill inside the border, and it ends
        // within the first 82 columns there.
        EXPECT_TRUE (boundsOfPixelsOtherThan (image.getClippedImage ({ 1, 1, 398, 198 }), fill.getARGB()).getRight() <= 82);
    }

    // Without an icon the text area is not shortened.
    juce::AlertWindow plain ("Title", {}, juce::MessageBoxIconType::NoIcon);
    plain.setSize (400, 200);
    juce::AttributedString text ("WWWWWWWW");
    text.setFont (juce::Font (20.0f));
    text.setColour (juce::Colours::white);
    juce::TextLayout layout;
    // A line of wide glyphs laid out 300 wide; its left edge shows where the text area starts.
    layout.createLayout (text, 300.0f);
    const auto image = LookAndFeelFixture::paint (400, 200, [&] (juce::Graphics& g)
                                                  { lookAndFeel.drawAlertBox (g, plain, { 20, 20, 360, 160 }, layout); });
    const auto drawn = boundsOfPixelsOtherThan (image.getClippedImage ({ 1, 1, 398, 198 }), fill.getARGB()).translated (1, 1);
    // Without the 90 pixels of icon space the text starts before x 30, close to the box area's
    // left edge at 20.
    EXPECT_LT (drawn.getX(), 30);
}

TEST_F (LookAndFeelFixture, TextEditorOutline)
{
    // The shadow colour a plain editor reports, from which the bevel's expected colour is derived.
    const auto shadow = juce::TextEditor().findColour (juce::TextEditor::shadowColourId);

    // Samples the leftmost column at mid height, where the frame and the bevel overlap.
    auto edgeOf = [&] (juce::TextEditor& editor)
    {
        const auto image = LookAndFeelFixture::paint (100, 25, [&] (juce::Graphics& g)
                                                      { lookAndFeel.drawTextEditorOutline (g, 100, 25, editor); });
        return image.getPixelAt (0, 12);
    };

    // The bevel's left column lies over the frame at three quarters of the shadow's alpha.
    auto expectBlend = [] (Colour actual, Colour frame, Colour bevel)
    {
        const auto expected = frame.overlaidWith (bevel.withMultipliedAlpha (0.75f));
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << actual.toString() << " " << expected.toString();
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2);
    };

    juce::TextEditor editor;
    editor.setSize (100, 25);
    // Unfocused: the colour table's outline colour under the shadow bevel.
    expectBlend (edgeOf (editor), Colour (0xFF8296B4), shadow);

    editor.setEnabled (false);
    const auto disabled = LookAndFeelFixture::paint (100, 25, [&] (juce::Graphics& g)
                                                     { lookAndFeel.drawTextEditorOutline (g, 100, 25, editor); });
    EXPECT_TRUE (boundsOfPixelsOtherThan (disabled, 0).isEmpty()) << "nothing for a disabled editor";
    editor.setEnabled (true);

    // With the keyboard focus: orange when editable, the unfocused colour when read-only.
    juce::Component window;
    window.setBounds (100, 100, 200, 100);
    window.addAndMakeVisible (editor);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    editor.grabKeyboardFocus();
    pumpMessages (100);

    if (! editor.hasKeyboardFocus (true))
        GTEST_SKIP() << "the display gave no keyboard focus";

    // Focused and editable, the bevel is fainter again, at three quarters of the alpha used
    // otherwise.
    expectBlend (edgeOf (editor), Colour (0xFFFFA500), shadow.withMultipliedAlpha (0.75f));
    editor.setReadOnly (true);
    // Read-only with focus falls back to the unfocused look.
    expectBlend (edgeOf (editor), Colour (0xFF8296B4), shadow);
}

TEST_F (LookAndFeelFixture, Labels)
{
    juce::Component parent;
    juce::Label label ("label", "Text");
    parent.setSize (200, 50);
    parent.addAndMakeVisible (label);
    label.setBounds (0, 0, 100, 24);
    // Background and outline colours set on the label itself, which drawLabel must use.
    label.setColour (juce::Label::backgroundColourId, Colour (0xFF102030));
    label.setColour (juce::Label::outlineColourId, Colour (0xFF00FF00));

    auto draw = [&]
    { return LookAndFeelFixture::paint (100, 24, [&] (juce::Graphics& g)
                                        { lookAndFeel.drawLabel (g, label); }); };

    auto image = draw();
    // The outline is drawn at the label's edge, and the text uses the colour table's label colour.
    EXPECT_EQ (argb (image, 0, 12), 0xFF00FF00u) << "the outline";
    EXPECT_TRUE (containsColour (image, { 1, 1, 98, 22 }, 0xFFB3B3B3)) << "the palette's text colour";
    // The label carries its own TextEditor text colour, unlike the table's.
    EXPECT_EQ (label.findColour (juce::TextEditor::textColourId).getARGB(), 0xFFA3A3A3u);

    label.setEditable (true);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    // While the editor is open the frame takes that editing colour and the body keeps the label's
    // background.
    image = draw();
    EXPECT_EQ (argb (image, 0, 12), 0xFFA3A3A3u) << "the frame while edited";
    EXPECT_EQ (argb (image, 50, 12), 0xFF102030u);
    label.hideEditor (true);

    // The colour stays after the edit.
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xFFA3A3A3u);
    // After the edit the text is drawn in the editing colour.
    EXPECT_TRUE (containsColour (draw(), { 1, 1, 98, 22 }, 0xFFA3A3A3));

    // Disabled while edited: only the background.
    juce::Label other ("other", "Text");
    parent.addAndMakeVisible (other);
    other.setBounds (0, 25, 100, 24);
    other.setColour (juce::Label::backgroundColourId, Colour (0xFF102030));
    other.setEditable (true);
    other.showEditor();
    other.setEnabled (false);
    // Disabling may close the editor; the check runs only if it stayed open, and then nothing but
    // the background is painted.
    if (other.isBeingEdited())
    {
        const auto disabled = LookAndFeelFixture::paint (100, 24, [&] (juce::Graphics& g)
                                                         { lookAndFeel.drawLabel (g, other); });
        EXPECT_TRUE (boundsOfPixelsOtherThan (disabled, 0xFF102030).isEmpty());
    }
}

TEST_F (LookAndFeelFixture, WindowBody)
{
    // The window's own red background is ignored: the whole area is one colour.
    juce::DocumentWindow window ("w", juce::Colours::red, 0, false);
    const auto image = LookAndFeelFixture::paint (50, 40, [&] (juce::Graphics& g)
                                                  { lookAndFeel.fillResizableWindowBackground (g, 50, 40, {}, window); });
    EXPECT_TRUE (boundsOfPixelsOtherThan (image, 0xFF141414).isEmpty());
}

TEST_F (LookAndFeelFixture, TitleBarButtonsAreMadeAndPlaced)
{
    // Only the close, minimise and maximise kinds get a button; other kinds, a negative one
    // included, give null.
    for (auto kind : { 0, 3, 5, 7, -1 })
        EXPECT_EQ (std::unique_ptr<juce::Button> (lookAndFeel.createDocumentWindowButton (kind)), nullptr) << kind;

    // Each button made is a DocumentWindowButton with a fixed name and base colour.
    const std::tuple<int, const char*, juce::uint32> kinds[] = { { 4, "Close", 0xFF7D3524 }, { 1, "Minimise", 0xFF2A2A2A }, { 2, "Tobri Window Size", 0xFF7F5506 } };

    for (auto& [kind, name, colour] : kinds)
    {
        std::unique_ptr<juce::Button> button (lookAndFeel.createDocumentWindowButton (kind));
        auto* tile = dynamic_cast<DocumentWindowButton*> (button.get());
        ASSERT_NE (tile, nullptr);
        EXPECT_EQ (tile->getName(), name);
        EXPECT_EQ (tile->getBaseColour().getARGB(), colour);
    }

    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    juce::TextButton close, minimise, maximise;
    using B = juce::Rectangle<int>;

    struct Case
    {
        bool left;
        juce::Button *minimiseButton, *maximiseButton, *closeButton;
        B expectedClose, expectedMinimise, expectedMaximise;
    };

    // Tiles are 25 high, close 35 wide and the others 24. On the left they run close, minimise,
    // maximise from x 0; on the right close ends at 600 (565 = 600 - 35) and maximise, then
    // minimise, go leftwards from it, e.g. 565 - 24 = 541. Without a close button, minimise takes
    // the x the close would have had.
    const Case cases[] = {
        { true, &minimise, nullptr, &close, { 0, 0, 35, 25 }, { 35, 0, 24, 25 }, {} },
        { false, &minimise, nullptr, &close, { 565, 0, 35, 25 }, { 541, 0, 24, 25 }, {} },
        { false, &minimise, &maximise, &close, { 565, 0, 35, 25 }, { 517, 0, 24, 25 }, { 541, 0, 24, 25 } },
        { true, &minimise, &maximise, &close, { 0, 0, 35, 25 }, { 35, 0, 24, 25 }, { 59, 0, 24, 25 } },
        { false, &minimise, nullptr, nullptr, {}, { 565, 0, 24, 25 }, {} },
    };

    for (auto& c : cases)
    {
        // Bounds are cleared first, so a button left out of a case must stay empty.
        for (auto* b : { &close, &minimise, &maximise })
            b->setBounds ({});

        lookAndFeel.positionDocumentWindowButtons (window, 0, 0, 600, 25, c.minimiseButton, c.maximiseButton, c.closeButton, c.left);
        EXPECT_EQ (close.getBounds(), c.expectedClose);
        EXPECT_EQ (minimise.getBounds(), c.expectedMinimise);
        EXPECT_EQ (maximise.getBounds(), c.expectedMaximise);
    }
}

TEST_F (LookAndFeelFixture, TitleBarButtonsArePaintedAsTranslucentTiles)
{
    // For a 24 x 25 tile the symbol sits in a 10 x 13 area at (8, 6).
    EXPECT_EQ (DocumentWindowButton::getSymbolArea (24, 25), juce::Rectangle<float> (8.0f, 6.0f, 10.0f, 13.0f));

    struct State
    {
        bool enabled, over, down;
        juce::uint8 body, symbol;
    };

    // Body alpha rises from idle to hover to pressed and is lower for a disabled tile in each
    // tested state; the symbol uses 0.9 of the body alpha, e.g. idle 0x8C (140) gives 126, 0x7E.
    for (auto s : { State { true, false, false, 0x8C, 0x7E }, State { true, false, true, 0x8C, 0x7E },
                    State { true, true, false, 0xCC, 0xB8 }, State { true, true, true, 0xFF, 0xE6 },
                    State { false, false, false, 0x46, 0x3F }, State { false, true, false, 0x66, 0x5C },
                    State { false, true, true, 0x7F, 0x73 } })
    {
        const auto alpha = DocumentWindowButton::getBodyAlpha (s.enabled, s.over, s.down);
        EXPECT_EQ (DocumentWindowButton::toAlphaByte (alpha), s.body) << s.enabled << s.over << s.down;
        EXPECT_EQ (DocumentWindowButton::toAlphaByte (alpha * 0.9f), s.symbol) << s.enabled << s.over << s.down;
    }

    // Each base colour brightened by 0.2 gives the gradient's centre, and brightened by 0.1 gives
    // the frame.
    const std::tuple<juce::uint32, juce::uint32, juce::uint32> colours[] = {
        { 0xFF7D3524, 0xFF925648, 0xFF884737 }, { 0xFF2A2A2A, 0xFF4D4D4D, 0xFF3D3D3D }, { 0xFF7F5506, 0xFF94712F, 0xFF8A641C }
    };

    for (auto& [base, centre, frame] : colours)
    {
        EXPECT_EQ (Colour (base).brighter (0.2f).getARGB(), centre);
        EXPECT_EQ (Colour (base).brighter (0.1f).getARGB(), frame);
    }

    // The idle close tile: the gradient's centre at (6, 5), the opaque frame in column 1.
    std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    close->setSize (35, 25);
    // Painted idle and unpressed at 35 x 25, the close tile's centre shows the idle body alpha
    // from the table above.
    const auto image = LookAndFeelFixture::paint (35, 25, [&] (juce::Graphics& g)
                                                  { static_cast<DocumentWindowButton&> (*close).paintButton (g, false, false); });
    const auto centre = image.getPixelAt (6, 5);
    EXPECT_NEAR (centre.getAlpha(), 0x8C, 1);
    EXPECT_NEAR (centre.getRed(), 0x92, 3);
    EXPECT_NEAR (centre.getGreen(), 0x56, 3);
    EXPECT_NEAR (centre.getBlue(), 0x48, 3);
    EXPECT_EQ (argb (image, 1, 12), 0xFF884737u);
    EXPECT_EQ (argb (image, 0, 12), 0u) << "the title bar shows through the leftmost column";

    // Only the maximise tile changes its symbol with its toggle state.
    for (auto kind : { juce::DocumentWindow::closeButton, juce::DocumentWindow::minimiseButton, juce::DocumentWindow::maximiseButton })
    {
        std::unique_ptr<juce::Button> created (lookAndFeel.createDocumentWindowButton (kind));
        auto& button = static_cast<DocumentWindowButton&> (*created);
        button.setSize (24, 25);
        const auto off = LookAndFeelFixture::paint (24, 25, [&] (juce::Graphics& g)
                                                    { button.paintButton (g, false, false); });
        // The toggle state is set without notification, so only the painting can change.
        button.setToggleState (true, juce::dontSendNotification);
        const auto on = LookAndFeelFixture::paint (24, 25, [&] (juce::Graphics& g)
                                                   { button.paintButton (g, false, false); });
        EXPECT_EQ (sameImages (off, on), kind != juce::DocumentWindow::maximiseButton) << kind;
    }
}
