/*
 * Builds and runs the installer's single page: the licence text, one row per plugin destination
 * (folder editor, format box and folder button), the standalone folder row and the cancel and
 * install buttons. The constructor loads the embedded images, reads the saved preferences XML once
 * in createPropertiesFile, and fills the folder editors from it or from the platform defaults. A
 * click on install goes through testAndInstall: it checks each plugin folder, creates the
 * standalone folder, compares the payload's sizes with free space per volume via getSpaceNeeds and
 * findSpaceShortage, and only then runs installThread. The properties XML is the shared state read
 * by getProperty and written out by writePropertiesFile, which also records the written copy in
 * arguments.
 */
#include "InstallerComponent.h"

#include "../Resources/Images.h"
#include "../Resources/Resources.h"
#include "../Engine/PayloadArchive.h"
#include "../Shell/ProductInfo.h"

#include <map>

namespace
{
    //==============================================================================
    // Texts the page shows.
    const char* const installButtonText = "Accept and install";
    const char* const cancelButtonText = "Cancel";
    const char* const addPluginButtonText = "+";
    const char* const standaloneLabelText = "Standalone";
    const char* const pluginLabelText = "Plugin";
    const char* const standaloneHintText = "programs directory";
    const char* const pluginHintText = "plugin directory";
    const char* const extraPluginHintText = "extra plugin directory (optional)";

    const char* const abortTitle = "Abort installation";
    const char* const abortMessage = "Do you really want to stop installation?";
    const char* const abortButtonText = "Abort";
    const char* const keepGoingButtonText = "Cancel";

    const char* const pluginChooserTitle = "Open plugin directory";
    const char* const standaloneChooserTitle = "Open directory for standalone application";

    const char* const pluginFolderErrorTitle = "Couldn't create plugin directory";
    const char* const pluginFolderErrorHint = "Please select a valid directory (or none at all)";
    const char* const pluginFolderSeparatorErrorText = "A plugin directory must not contain \"|\": ";
    const char* const notAbsoluteErrorText = "Please give the full path of the directory, starting with \"/\": ";
    const char* const standaloneFolderErrorTitle = "Could not create standalone install directory";
    const char* const standaloneFolderErrorHint =
        "\nIf not already, try running this installer with administrator privileges.\n";
    const char* const okButtonText = "OK";
    const char* const spaceErrorTitle = "Not enough disk space";
    const char* const spaceErrorText = "There is not enough free space in ";
    const char* const spaceNeededText = ": the installation needs ";
    const char* const spaceFreeText = ", and ";
    const char* const spaceFreeEndText = " are free.";
    // Only counted in getSpaceNeeds, and only when a standalone folder is given, as the
    // destination of the library's bytes.
    const char* const libraryFolder = "/usr/local/lib";
    // Folder under the user's Documents that, with the product name below it, receives presets,
    // mesh and tutorial data in getSpaceNeeds.
    const char* const contentFolderName = "Marquent Audio";
    const char* const stillRunningTitle = "Installation still running";
    const char* const stillRunningMessage = "An earlier installation is still running.\n"
                                            "Please wait until it has finished, then try again.";

    const char* const completionTitle = "Installation Complete";
    const char* const completionErrorHeading = "The following errors occurred during installation:\n";
    const char* const completionButtonText = "Ok";

    //==============================================================================
    // Fixed colours of the page.
    const juce::Colour hintColour = juce::Colours::grey;
    const juce::Colour versionLineColour = juce::Colours::grey;
    const juce::Colour bannerColour = juce::Colours::white;
    // With zero alpha the overlay leaves the folder image's own colours unchanged in every button
    // state.
    const juce::Colour folderImageOverlay = juce::Colours::transparentBlack;

    //==============================================================================
    // Folders (the defaults come from the platform: system folders where the user may use them).
    const char* const homePluginFolderBase = "/Library/Audio/Plug-Ins/";

    //==============================================================================
    constexpr int numReadablePluginRows = 5;
    constexpr float licenceFontHeight = 16.0f;
    constexpr float folderImageOpacity = 0.7f;
    // Pixels the parent window grows by for each row that addPluginRow adds.
    constexpr int addedRowHeight = 35;

    // The values double as ComboBox item IDs, so noFormat matches the 0 a ComboBox reports with
    // nothing selected. The boxes offer only AU, VST and VST3, but the lookups below also handle
    // aaxFormat.
    enum FormatId
    {
        noFormat = 0,
        auFormat = 1,
        vstFormat = 2,
        vst3Format = 3,
        aaxFormat = 4
    };
} // namespace

//==============================================================================
InstallerComponent::PluginSelector::PluginSelector (juce::String const& hintText,
                                                    juce::String const& folderText,
                                                    int formatId,
                                                    InstallerComponent* owner)
{
    // The widgets are added to the owner's owned arrays and made its children, so an owner is
    // required.
    jassert (owner != nullptr);

    // The owner's arrays own the widgets and the selector keeps only raw pointers, so the by-value
    // copies that pluginSelectors.add makes still point at the same live widgets.
    folderButton = owner->pluginFolderButtons.add (new juce::ImageButton());
    owner->addAndMakeVisible (folderButton);
    dirEditor = owner->pluginDirEditors.add (new juce::TextEditor());
    owner->addAndMakeVisible (dirEditor);
    formatBox = owner->pluginFormatBoxes.add (new juce::ComboBox());
    owner->addAndMakeVisible (formatBox);

    dirEditor->setText (folderText, false);
    dirEditor->setTextToShowWhenEmpty (hintText, hintColour);

    formatBox->addItem (getFormatForId (auFormat), auFormat);
    formatBox->addItem (getFormatForId (vstFormat), vstFormat);
    formatBox->addItem (getFormatForId (vst3Format), vst3Format);
    // Selected without notification, and the owner is registered as listener only afterwards, so
    // building a row never runs comboBoxChanged over folderText.
    formatBox->setSelectedId (formatId, juce::dontSendNotification);
    formatBox->addListener (owner);

    // Shares the folder artwork and its opacity settings with the standalone row's button.
    owner->applyFolderImage (*folderButton);
    folderButton->addListener (owner);
}

// Fifteen strings in a fixed order; moving a field here changes the position at which its value
// appears in the array.
juce::StringArray InstallerComponent::Arguments::toStringArray() const
{
    return { documentsDir, srcPluginFiles, dstPluginFiles, srcAppFile, dstAppFile,
             srcIppLibFile, dstIppLibFile, srcSettingsFile, dstSettingsFile, srcPresetsDir,
             dstPresetsDir, srcMeshDir, dstMeshDir, srcTutDir, dstTutDir };
}

//==============================================================================
InstallerComponent::InstallerComponent()
    : installThread (this)
{
    addAndMakeVisible (licenceEditor);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (installButton);
    addAndMakeVisible (addPluginButton);
    addAndMakeVisible (standaloneDirEditor);
    addAndMakeVisible (standaloneFolderButton);
    addAndMakeVisible (standaloneLabel);
    addAndMakeVisible (pluginLabel);

    // paint takes the keyboard focus back whenever nothing inside this page holds it.
    setWantsKeyboardFocus (true);

    productLogo = juce::ImageFileFormat::loadFrom (Images::tobrilogo_png, (size_t) Images::tobrilogo_pngSize);
    bannerImage = juce::ImageFileFormat::loadFrom (Images::bannertitle_png, (size_t) Images::bannertitle_pngSize);
    backgroundImage = juce::ImageFileFormat::loadFrom (Images::blackground_png, (size_t) Images::blackground_pngSize);
    folderImage = juce::ImageFileFormat::loadFrom (Images::folder_png, (size_t) Images::folder_pngSize);

    cancelButton.addListener (this);
    installButton.addListener (this);
    addPluginButton.addListener (this);
    standaloneFolderButton.addListener (this);

    standaloneDirEditor.setTextToShowWhenEmpty (standaloneHintText, hintColour);
    licenceEditor.setReadOnly (true);
    licenceEditor.setMultiLine (true, true);
    licenceEditor.setScrollbarsShown (true);
    licenceEditor.setText (Resources::getLicenceText(), false);
    licenceEditor.applyFontToAllText (juce::Font (licenceFontHeight));

    // Order matters: the defaults and the properties XML must both exist before setStandaloneStr
    // and setPluginStr, which fall back to one and read the other.
    defaultFolders = installThread.getPlatform().getDefaultFolders();
    createPropertiesFile();
    setStandaloneStr();
    setPluginStr();

    installButton.setButtonText (installButtonText);
    cancelButton.setButtonText (cancelButtonText);
    addPluginButton.setButtonText (addPluginButtonText);

    applyFolderImage (standaloneFolderButton);

    standaloneLabel.setText (standaloneLabelText, juce::dontSendNotification);
    pluginLabel.setText (pluginLabelText, juce::dontSendNotification);

    // Row 0 always exists: setPluginStr adds at least one row, two when it reads none.
    pluginLabel.attachToComponent (pluginSelectors.getReference (0).dirEditor, true);
    standaloneLabel.attachToComponent (&standaloneDirEditor, true);
}

InstallerComponent::~InstallerComponent()
{
    // Dropping focus first stops later paints from grabbing it back while the page is going away.
    setWantsKeyboardFocus (false);

    // The job reads and writes members below; it must be gone before any of them is.
    installThread.stopThread (InstallThread::cancelTimeoutMs);
}

// Empty over and down images, no resizing, and a hit-test alpha threshold of 0, so every pixel of
// the button's bounds takes clicks, transparent ones included.
void InstallerComponent::applyFolderImage (juce::ImageButton& button)
{
    button.setImages (false, false, true,
                      folderImage, folderImageOpacity, folderImageOverlay,
                      {}, 1.0f, folderImageOverlay,
                      {}, 1.0f, folderImageOverlay,
                      0.0f);
}

//==============================================================================
juce::String InstallerComponent::getVersionLine()
{
    return juce::String (ProductInfo::productName) + " v" + ProductInfo::getVersionString()
           + " build " + juce::String (ProductInfo::buildNumber);
}

// The banner sits at the top right, 25 pixels in from the edge and two thirds of the image's width
// wide. Example: page 800 by 600 with a 600 pixel banner gives right 775, width min(400, 775) =
// 400, so the box is x 375, y 0, 400 by 110. A page narrower than 25 pixels gives a box of width
// 0.
juce::Rectangle<int> InstallerComponent::getBannerBox (int pageWidth, int pageHeight, int bannerWidth) noexcept
{
    const auto right = pageWidth - juce::jmin (pageWidth, 25);
    const auto boxWidth = juce::jmin (2 * bannerWidth / 3, right);
    return { right - boxWidth, 0, boxWidth, juce::jmin (pageHeight, 110) };
}

void InstallerComponent::paint (juce::Graphics& g)
{
    // Runs on every repaint, so focus returns to the page after dialogs or clicks elsewhere.
    if (! hasKeyboardFocus (true))
        grabKeyboardFocus();

    const auto width = getWidth();
    const auto height = getHeight();

    // Stretches the whole background image over the page, ignoring its aspect ratio.
    g.drawImage (backgroundImage, 0, 0, width, height,
                 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
    g.drawImageAt (productLogo, 30, 20);

    g.setColour (versionLineColour);
    // Fixed box beside the logo drawn at (30, 20); a long version line is cut off at 140 pixels.
    g.drawText (getVersionLine(), 90, 63, 140, 30, juce::Justification::centredLeft, false);

    g.setColour (bannerColour);
    const auto bannerBox = getBannerBox (width, height, bannerImage.getWidth());
    g.drawImageWithin (bannerImage, bannerBox.getX(), bannerBox.getY(), bannerBox.getWidth(), bannerBox.getHeight(),
                       juce::RectanglePlacement::centred);
}

void InstallerComponent::resized()
{
    const auto width = getWidth();
    // Example: width 800 leaves 100 pixels on each side and 10 at top and bottom; the first 100 of
    // height are kept for the logo and banner that paint draws.
    auto area = getLocalBounds().reduced (width / 8, 10);
    area.removeFromTop (100);

    for (int i = 0; i < pluginSelectors.size(); ++i)
    {
        auto& row = pluginSelectors.getReference (i);
        auto rowArea = area.removeFromTop (25);
        // The 30 pixels on the left leave room for the add button and the labels attached on the
        // left of the editors.
        rowArea.removeFromLeft (30);
        row.folderButton->setBounds (rowArea.removeFromRight (25));
        rowArea.removeFromRight (8);
        row.formatBox->setBounds (rowArea.removeFromRight (80));
        rowArea.removeFromRight (5);
        row.dirEditor->setBounds (rowArea);

        // The add button goes 40 pixels left of the last row's editor. setPluginStr always leaves
        // at least two rows, so the button is placed in every layout.
        if (i > 0 && i == pluginSelectors.size() - 1)
        {
            const auto editorBounds = row.dirEditor->getBounds();
            addPluginButton.setBounds (editorBounds.getX() - 40, editorBounds.getY(), 35, editorBounds.getHeight());
        }

        area.removeFromTop (5);
    }

    area.removeFromTop (8);
    auto standaloneRow = area.removeFromTop (25);
    standaloneRow.removeFromLeft (30);
    standaloneFolderButton.setBounds (standaloneRow.removeFromRight (25));
    standaloneRow.removeFromRight (8);
    standaloneDirEditor.setBounds (standaloneRow);

    area.removeFromTop (20);

    // Of a 60 pixel strip the bottom 25 are left empty, so buttons are 35 high. Example: width 800
    // gives cancel 158 wide, a 4 pixel gap, then install 318 wide, starting 50 in from the strip's
    // left edge.
    auto buttonStrip = area.removeFromBottom (60);
    buttonStrip.removeFromBottom (25);
    buttonStrip.reduce (50, 0);
    cancelButton.setBounds (buttonStrip.removeFromLeft (width / 5 - 2));
    buttonStrip.removeFromLeft (4);
    installButton.setBounds (buttonStrip.removeFromLeft (2 * width / 5 - 2));

    // The licence takes whatever is left, widened by 50 on each side and shrunk by 50 top and
    // bottom.
    licenceEditor.setBounds (area.expanded (50, 0).reduced (0, 50));
}

//==============================================================================
void InstallerComponent::buttonClicked (juce::Button* button)
{
    // A row's folder button matches none of the buttons compared below, so falling through to them
    // after a match does nothing more.
    for (auto& row : pluginSelectors)
        if (button == row.folderButton)
            openDirectory (pluginChooserTitle, row.dirEditor->getText(), *row.dirEditor);

    if (button == &standaloneFolderButton)
        openDirectory (standaloneChooserTitle, standaloneDirEditor.getText(), standaloneDirEditor);
    else if (button == &cancelButton)
    {
        // The app is asked to quit only when the user picks the abort button.
        if (askAbortQuestion (this))
            if (auto* app = juce::JUCEApplication::getInstance())
                app->systemRequestedQuit();
    }
    else if (button == &installButton)
        testAndInstall();
    else if (button == &addPluginButton)
        addPluginRow();
}

// Called with no callback, the box blocks and returns true for the first button (abort) and false
// for the second.
bool InstallerComponent::askAbortQuestion (juce::Component* associatedComponent)
{
    return juce::AlertWindow::showOkCancelBox (juce::AlertWindow::WarningIcon,
                                               abortTitle,
                                               abortMessage,
                                               abortButtonText,
                                               keepGoingButtonText,
                                               associatedComponent,
                                               nullptr);
}

// New rows start empty with AU selected. With a parent, the parent grows by addedRowHeight and
// re-lays out the page; without one, the new row is laid out here directly.
void InstallerComponent::addPluginRow()
{
    pluginSelectors.add (PluginSelector (extraPluginHintText, {}, auFormat, this));

    if (auto* parent = getParentComponent())
        parent->setSize (getWidth(), getHeight() + addedRowHeight);
    else
        resized();
}

// Blocks until the chooser closes; a cancelled chooser returns false and leaves the editor
// untouched. setText here sends the editor's change notification.
void InstallerComponent::openDirectory (juce::String const& title,
                                        juce::String const& startText,
                                        juce::TextEditor& editor)
{
    // An empty or relative start text names no place to start from.
    const auto start = juce::File::isAbsolutePath (startText) ? juce::File (startText) : juce::File();
    juce::FileChooser chooser (title, start, {}, true);

    if (chooser.browseForDirectory())
    {
        const auto chosen = chooser.getResult().getFullPathName();

        if (chosen.isNotEmpty())
            editor.setText (chosen);
    }
}

// One entry per destination folder with the uncompressed bytes it will receive. The temporary
// folder is charged the whole payload, and the Documents content folder the presets, mesh and
// tutorials data.
std::vector<InstallerComponent::SpaceNeed> InstallerComponent::getSpaceNeeds()
{
    const PayloadArchive archive (installThread.getPayloadData(), installThread.getPayloadSize());

    // The bytes of an item of the payload: a top-level name, or a folder such as "data/mesh".
    const auto sizeOf = [&archive] (const juce::String& item)
    {
        // The "/" in the prefix test keeps "data/mesh" from also counting a sibling such as
        // "data/meshes".
        juce::uint64 bytes = 0;

        for (auto& entry : archive.getEntries())
            if (entry.name == item || entry.name.startsWith (item + "/"))
                bytes += entry.uncompressedSize;

        return bytes;
    };

    juce::uint64 everything = 0;

    for (auto& entry : archive.getEntries())
        everything += entry.uncompressedSize;

    const juce::String product (ProductInfo::productName);
    std::vector<SpaceNeed> needs;
    needs.push_back ({ installThread.getPlatform().getTemporaryFolder(), everything });
    needs.push_back ({ juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (contentFolderName).getChildFile (product),
                       sizeOf ("data/presets") + sizeOf ("data/mesh") + sizeOf ("data/tutorials") });

    for (auto& row : pluginSelectors)
    {
        const auto text = row.dirEditor->getText();
        // An empty base folder leaves just the bundle name, for example the product name plus
        // ".vst3". An unknown format ID returns the empty folder, so the name is empty and the row
        // is skipped below.
        const auto bundle = getPluginFile (juce::File(), row.formatBox->getSelectedId()).getFileName();

        // Skips empty, relative and one-character texts such as "/" alone.
        if (text.length() >= 2 && text.startsWithChar ('/') && bundle.isNotEmpty())
            needs.push_back ({ juce::File (text), sizeOf (bundle) });
    }

    const auto standalone = standaloneDirEditor.getText();

    // The standalone app and the library both count only when a standalone folder is given.
    if (standalone.length() >= 2 && standalone.startsWithChar ('/'))
    {
        needs.push_back ({ juce::File (standalone), sizeOf (product + ".app") });
        needs.push_back ({ juce::File (libraryFolder), sizeOf ("libipp_tqx.dylib") });
    }

    return needs;
}

// Groups the needs by the volume ID that volumeOf reports, sums the bytes per volume and reports
// the first volume, in order of first appearance, whose sum exceeds its free space. Needs of zero
// bytes and folders whose volume can't be read are skipped. Example: temp 500 MB and Documents 200
// MB on one volume with 600 MB free gives 700 > 600 and a message. An empty string means enough
// room everywhere.
juce::String InstallerComponent::findSpaceShortage (const std::vector<SpaceNeed>& needs,
                                                    const std::function<bool (const juce::File&, juce::uint64&, juce::uint64&)>& volumeOf)
{
    struct Volume
    {
        juce::File firstFolder;
        juce::uint64 needed = 0, free = 0;
    };

    std::map<juce::uint64, Volume> volumes;
    std::vector<juce::uint64> order;

    for (auto& need : needs)
    {
        // A folder that is not there yet lands on the file system of its nearest existing parent.
        auto existing = need.folder;

        // Stops at the root, whose parent is itself, so a wholly missing path ends there.
        while (! existing.isDirectory() && existing.getParentDirectory() != existing)
            existing = existing.getParentDirectory();

        juce::uint64 id = 0, free = 0;

        if (need.bytes == 0 || ! volumeOf (existing, id, free))
            continue;

        // Only the first need on a volume sets its folder and free space; later ones just add
        // their bytes.
        auto [volume, isNew] = volumes.try_emplace (id, Volume { need.folder, 0, free });

        if (isNew)
            order.push_back (id);

        volume->second.needed += need.bytes;
    }

    // Decimal megabytes with one digit: 1,234,567 bytes gives "1.2 MB".
    const auto megabytes = [] (juce::uint64 bytes) { return juce::String ((double) bytes / 1.0e6, 1) + " MB"; };

    for (auto id : order)
    {
        // Every ID in order was inserted above, so this lookup never adds an entry.
        const auto& volume = volumes[id];

        if (volume.needed > volume.free)
            return spaceErrorText + volume.firstFolder.getFullPathName() + spaceNeededText + megabytes (volume.needed)
                   + spaceFreeText + megabytes (volume.free) + spaceFreeEndText;
    }

    return {};
}

// Example: folder "/x" and message "Permission denied" give "/x: Permission denied"; a message
// that already names the folder is returned as it is.
juce::String InstallerComponent::describeFailure (const juce::String& folderText, const juce::Result& result)
{
    // The system's reason alone ("Permission denied") does not say which folder it was about.
    if (folderText.isEmpty() || result.getErrorMessage().contains (folderText))
        return result.getErrorMessage();

    return folderText + ": " + result.getErrorMessage();
}

// Checks run in order and the first failure is shown alone: an earlier script still running, then
// the plugin folders, then the standalone folder, then free space. The install thread starts only
// when all pass.
void InstallerComponent::testAndInstall()
{
    juce::String errorTitle, errorMessage;

    // A script that a cancelled run started still works in the work folder.
    if (installThread.getPlatform().isEarlierScriptRunning())
    {
        juce::AlertWindow::showMessageBox (juce::AlertWindow::WarningIcon, stillRunningTitle, stillRunningMessage, okButtonText, nullptr);
        return;
    }

    for (int i = 0; i < pluginSelectors.size(); ++i)
    {
        const auto text = pluginSelectors.getReference (i).dirEditor->getText();

        // Empty rows are skipped, which makes every row optional.
        if (text.isEmpty())
            continue;

        // A "|" would split the script's lists and shift every later destination.
        if (text.containsChar ('|'))
        {
            errorTitle = pluginFolderErrorTitle;
            errorMessage = pluginFolderSeparatorErrorText + text + "\n";
        }
        else if (! text.startsWithChar ('/'))
        {
            errorTitle = pluginFolderErrorTitle;
            errorMessage = notAbsoluteErrorText + text + "\n";
        }
        else
        {
            const juce::File folder (text);

            // An existing folder passes as it is; otherwise createDirectory makes it, missing
            // parents included.
            if (folder.isDirectory())
                continue;

            const auto result = folder.createDirectory();

            if (result.wasOk())
                continue;

            errorTitle = pluginFolderErrorTitle;
            errorMessage = describeFailure (text, result) + "\n";
        }

        // Only rows after the first get the hint that a folder may be left empty.
        if (i > 0)
            errorMessage << pluginFolderErrorHint;

        // Only the first failing row is reported.
        break;
    }

    if (errorTitle.isEmpty())
    {
        const auto text = standaloneDirEditor.getText();
        // Empty text goes to createDirectory; any other text that doesn't start with "/" fails
        // without touching the disk.
        const auto result = (text.isEmpty() || text.startsWithChar ('/'))
                                ? juce::File (text).createDirectory()
                                : juce::Result::fail (notAbsoluteErrorText + text);

        if (result.failed())
        {
            errorTitle = standaloneFolderErrorTitle;
            errorMessage = describeFailure (text, result) + standaloneFolderErrorHint;
        }
    }

    // Before anything starts: every file system the install writes to has room for it.
    if (errorTitle.isEmpty())
    {
        auto& platform = installThread.getPlatform();
        // Passes the platform's volume lookup to findSpaceShortage as volumeOf.
        errorMessage = findSpaceShortage (getSpaceNeeds(), [&platform] (const juce::File& folder, juce::uint64& volume, juce::uint64& free)
                                          { return platform.getVolumeSpace (folder, volume, free); });

        if (errorMessage.isNotEmpty())
            errorTitle = spaceErrorTitle;
    }

    if (errorTitle.isNotEmpty())
    {
        juce::AlertWindow::showMessageBox (juce::AlertWindow::WarningIcon, errorTitle, errorMessage, okButtonText, nullptr);
        return;
    }

    // A true result shows the completion box and quits; otherwise the page stays open.
    if (installThread.runThread (juce::Thread::Priority::normal))
        finishedInstallation();
}

//==============================================================================
juce::String InstallerComponent::getCompletionMessage (const juce::String& errors)
{
    // With errors "x\n" the text is the thanks line, then the heading, then "x\n"; with none it is
    // just the thanks line.
    const auto errorBlock = errors.isNotEmpty() ? completionErrorHeading + errors : juce::String();
    return "Thank you for installing " + juce::String (ProductInfo::productName) + "!\n" + errorBlock;
}

void InstallerComponent::finishedInstallation()
{
    // Blocks until dismissed, then the app quits whether or not errors occurred.
    juce::AlertWindow::showMessageBox (juce::AlertWindow::NoIcon,
                                       completionTitle,
                                       getCompletionMessage (installErrors),
                                       completionButtonText,
                                       this);

    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
juce::String InstallerComponent::getFormatForId (int formatId)
{
    switch (formatId)
    {
        case auFormat: return "AU";
        case vstFormat: return "VST";
        case vst3Format: return "VST3";
        // Lower case, unlike the other names; getFormatForString matches it only in this exact
        // form.
        case aaxFormat: return "aax";
        default: return {};
    }
}

int InstallerComponent::getFormatForString (juce::String const& formatName)
{
    // AU is checked last as the fallback, so any unknown or empty name, "au" among them, gives AU.
    for (auto id : { vstFormat, vst3Format, aaxFormat })
        if (formatName == getFormatForId (id))
            return id;

    return auFormat;
}

juce::File InstallerComponent::getPluginFile (juce::File const& folder, int formatId)
{
    const auto* extension = [formatId]() -> const char*
    {
        switch (formatId)
        {
            case auFormat: return ".component";
            case vstFormat: return ".vst";
            case vst3Format: return ".vst3";
            case aaxFormat: return ".aaxplugin";
            default: return nullptr;
        }
    }();

    // An unknown format leaves the folder unchanged, not a bundle inside it.
    if (extension == nullptr)
        return folder;

    return folder.getChildFile (juce::String (ProductInfo::productName) + extension);
}

void InstallerComponent::setStandaloneStr()
{
    const auto folder = getProperty ("InstallDir", {});
    // Values shorter than three characters, such as "" or "/", count as unset and give the
    // platform default.
    standaloneDirEditor.setText (folder.length() < 3 ? defaultFolders.standaloneFolder : folder, false);
}

void InstallerComponent::setPluginStr()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    int rowsRead = 0;

    // Keys for row n: n = 1 reads "PluginInstallDir" and "PluginTypeA", n = 2 reads
    // "PluginInstallDir2" and "PluginTypeB". Reading stops at the first missing folder.
    for (int n = 1; n <= numReadablePluginRows; ++n)
    {
        const auto folderKey = "PluginInstallDir" + (n > 1 ? juce::String (n) : juce::String());
        const auto typeKey = "PluginType" + juce::String::charToString ((juce::juce_wchar) ('A' + n - 1));
        const auto folder = getProperty (folderKey, {});
        const auto type = getProperty (typeKey, "AU");

        if (folder.isEmpty())
            break;

        pluginSelectors.add (PluginSelector (pluginHintText, {}, auFormat, this));
        auto& row = pluginSelectors.getReference (pluginSelectors.size() - 1);
        // Sent asynchronously, so comboBoxChanged runs after the folder text below is set. A saved
        // VST type with a folder containing "Components" is then rewritten to the default VST
        // folder.
        row.formatBox->setSelectedId (getFormatForString (type), juce::sendNotificationAsync);

        // Doubled slashes are collapsed; a one-character folder leaves the editor empty for the
        // home fallback below.
        if (folder.length() >= 2)
            row.dirEditor->setText (folder.replace ("//", "/"), false);

        ++rowsRead;
    }

    // Nothing saved: an AU row on the default Components folder plus the VST row below.
    if (rowsRead == 0)
        pluginSelectors.add (PluginSelector (pluginHintText, defaultFolders.pluginFolderBase + "Components", auFormat, this));

    // Makes sure there are at least two rows; the second is the optional extra one.
    if (rowsRead <= 1)
        pluginSelectors.add (PluginSelector (extraPluginHintText, defaultFolders.pluginFolderBase + "VST", vstFormat, this));

    // Any editor still empty gets the folder under the user's home, Components for AU rows and VST
    // for all others.
    for (auto& row : pluginSelectors)
        if (row.dirEditor->isEmpty())
            row.dirEditor->setText (home + homePluginFolderBase
                                        + (row.formatBox->getSelectedId() == auFormat ? "Components" : "VST"),
                                    false);
}

// Only rewrites a folder that is empty or still names the other format's default. Example:
// ".../Components" switched to VST3 becomes the base plus "VST/"; VST and VST3 share that folder,
// and a custom path is kept.
void InstallerComponent::comboBoxChanged (juce::ComboBox* box)
{
    const auto id = box->getSelectedId();
    const auto& base = defaultFolders.pluginFolderBase;

    for (auto& row : pluginSelectors)
    {
        if (row.formatBox != box)
            continue;

        const auto text = row.dirEditor->getText();

        if (id == vstFormat || id == vst3Format)
        {
            if (text.isEmpty() || text.contains ("Components"))
                row.dirEditor->setText (base + "VST/");
        }
        else if (id == auFormat)
        {
            if (text.isEmpty() || text.contains ("VST"))
                row.dirEditor->setText (base + "Components/");
        }
    }
}

//==============================================================================
juce::String InstallerComponent::getPropertiesFileName()
{
    return juce::String (ProductInfo::makerPrefix) + ProductInfo::productName + ".xml";
}

juce::String InstallerComponent::createPropertiesDocument (juce::XmlElement const& root)
{
    // The default text format is the XML header with "UTF-8", CR LF line ends and a wrap after
    // 60 bytes of attributes: the product reads and writes exactly these bytes.
    return root.toString (juce::XmlElement::TextFormat());
}

void InstallerComponent::createPropertiesFile()
{
    // The same name is used for the copy that writePropertiesFile makes, so the install can put it
    // in place here.
    propertiesFile = juce::File (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName()
                                 + "/Preferences/" + getPropertiesFileName());
    // Set even when the file is missing or unreadable.
    arguments.dstSettingsFile = propertiesFile.getFullPathName();

    {
        // The stream is scoped so the file is closed before its size is checked.
        juce::FileInputStream input (propertiesFile);

        if (input.openedOk())
            propertiesXml = juce::XmlDocument (input.readEntireStreamAsString()).getDocumentElement();
    }

    // Flags only a file that exists, isn't empty and didn't parse; a missing or empty file counts
    // as a fresh start.
    propertiesFileUnreadable = propertiesXml == nullptr && propertiesFile.existsAsFile() && propertiesFile.getSize() > 0;

    // An empty root lets getProperty and setProperty work and gives writePropertiesFile something
    // to write.
    if (propertiesXml == nullptr)
        propertiesXml = std::make_unique<juce::XmlElement> (juce::String (ProductInfo::productName) + "Properties");
}

juce::String InstallerComponent::getProperty (juce::String const& key, juce::String const& defaultValue) const
{
    if (propertiesXml == nullptr)
        return defaultValue;

    return propertiesXml->getStringAttribute (key, defaultValue);
}

void InstallerComponent::setProperty (juce::String const& key, juce::String const& value)
{
    if (propertiesXml != nullptr)
        propertiesXml->setAttribute (key, value);
}

// Writes the XML into folder under the preferences file's name; only a complete write records it
// as srcSettingsFile, and every failure returns without setting it.
void InstallerComponent::writePropertiesFile (juce::File const& folder)
{
    if (propertiesXml == nullptr)
        return;

    const juce::File target (folder.getFullPathName() + "/" + getPropertiesFileName());
    const auto text = createPropertiesDocument (*propertiesXml);

    // A stale copy is replaced, not appended to.
    if (target.exists() && ! target.deleteFile())
        return;

    {
        // 32 KB buffer; the whole text goes out in one write and is flushed before the status is
        // checked.
        juce::FileOutputStream output (target, 32768);

        if (! output.openedOk())
            return;

        // The product expects the string's terminating zero byte in the file as well.
        output.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        output.flush();

        if (output.getStatus().wasOk())
        {
            arguments.srcSettingsFile = target.getFullPathName();
            return;
        }
    }

    // A short copy must never be moved over the user's preferences.
    target.deleteFile();
}
