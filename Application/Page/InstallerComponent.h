#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Engine/InstallThread.h"

/** The installer's one page: artwork, licence, the plug-in rows, the standalone folder and the
    two buttons. It also owns what the install job works with: the job itself, the argument record
    of the install script, the product properties document and the collected error text.
*/
class InstallerComponent : public juce::Component,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener
{
public:
    //==============================================================================
    /** One plug-in format row. The widgets belong to the page's owning arrays. */
    struct PluginSelector
    {
        /** Builds the row's three widgets on the owning page. */
        PluginSelector (juce::String const& hintText,
                        juce::String const& folderText,
                        int formatId,
                        InstallerComponent* owner);

        juce::ImageButton* folderButton = nullptr;
        juce::TextEditor* dirEditor = nullptr;
        juce::ComboBox* formatBox = nullptr;
    };

    /** The install script's first 15 arguments, in the script's order. */
    struct Arguments
    {
        juce::String documentsDir;
        juce::String srcPluginFiles;
        juce::String dstPluginFiles;
        juce::String srcAppFile;
        juce::String dstAppFile;
        juce::String srcIppLibFile;
        juce::String dstIppLibFile;
        juce::String srcSettingsFile;
        juce::String dstSettingsFile;
        juce::String srcPresetsDir;
        juce::String dstPresetsDir;
        juce::String srcMeshDir;
        juce::String dstMeshDir;
        juce::String srcTutDir;
        juce::String dstTutDir;

        /** The fields in argument order. */
        juce::StringArray toStringArray() const;
    };

    //==============================================================================
    InstallerComponent();
    ~InstallerComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    //==============================================================================
    /** Lets the user pick a folder and puts it into the editor; a cancelled chooser changes nothing. */
    void openDirectory (juce::String const& title, juce::String const& startText, juce::TextEditor& editor);

    /** Checks and creates the chosen folders, then runs the install job. */
    void testAndInstall();

    /** The final report; afterwards the application quits. */
    void finishedInstallation();

    /** A folder the install writes to, and the bytes it puts there. */
    struct SpaceNeed
    {
        juce::File folder;
        juce::uint64 bytes = 0;
    };

    /** What the install will write where: the work folder, the content folder, each plug-in
        row's and the standalone folder, and the library's folder.
    */
    std::vector<SpaceNeed> getSpaceNeeds();

    /** The warning's message for the first file system that lacks room for what goes there, or
        empty when all have room. volumeOf tells a folder's file system and its free bytes.
    */
    static juce::String findSpaceShortage (const std::vector<SpaceNeed>& needs,
                                           const std::function<bool (const juce::File&, juce::uint64&, juce::uint64&)>& volumeOf);

    /** A folder that could not be made, named beside the system's reason. */
    static juce::String describeFailure (const juce::String& folderText, const juce::Result& result);

    /** The report's message for the given error text. */
    static juce::String getCompletionMessage (const juce::String& errors);

    /** Asks "Abort installation" modally, associated with the given component. */
    static bool askAbortQuestion (juce::Component* associatedComponent);

    //==============================================================================
    void setStandaloneStr();
    void setPluginStr();

    /** Adds an empty "+" row and asks the parent for room for it. */
    void addPluginRow();

    static juce::String getFormatForId (int formatId);
    static int getFormatForString (juce::String const& formatName);
    static juce::File getPluginFile (juce::File const& folder, int formatId);

    //==============================================================================
    void createPropertiesFile();
    juce::String getProperty (juce::String const& key, juce::String const& defaultValue) const;
    void setProperty (juce::String const& key, juce::String const& value);
    void writePropertiesFile (juce::File const& folder);

    /** The properties file's name: maker prefix, product name, ".xml". */
    static juce::String getPropertiesFileName();

    /** The whole properties document as the product writes it (without the final zero byte). */
    static juce::String createPropertiesDocument (juce::XmlElement const& root);

    //==============================================================================
    const juce::Array<PluginSelector>& getPluginSelectors() const noexcept { return pluginSelectors; }
    juce::TextEditor& getStandaloneDirEditor() noexcept { return standaloneDirEditor; }
    juce::TextEditor& getLicenceEditor() noexcept { return licenceEditor; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getInstallButton() noexcept { return installButton; }
    juce::TextButton& getAddPluginButton() noexcept { return addPluginButton; }
    juce::Label& getStandaloneLabel() noexcept { return standaloneLabel; }
    juce::Label& getPluginLabel() noexcept { return pluginLabel; }
    juce::ImageButton& getStandaloneFolderButton() noexcept { return standaloneFolderButton; }
    InstallThread& getInstallThread() noexcept { return installThread; }
    const InstallPlatform::DefaultFolders& getDefaultFolders() const noexcept { return defaultFolders; }
    const juce::File& getPropertiesFile() const noexcept { return propertiesFile; }
    const juce::XmlElement* getPropertiesXml() const noexcept { return propertiesXml.get(); }
    Arguments& getArguments() noexcept { return arguments; }
    juce::String& getInstallErrors() noexcept { return installErrors; }

    /** The banner's box for a page of the given size. */
    static juce::Rectangle<int> getBannerBox (int pageWidth, int pageHeight, int bannerWidth) noexcept;

    /** "Tobri v1.8 build 2622". */
    static juce::String getVersionLine();

private:
    void applyFolderImage (juce::ImageButton& button);

    //==============================================================================
    juce::Array<PluginSelector> pluginSelectors;
    juce::OwnedArray<juce::ImageButton> pluginFolderButtons;
    juce::OwnedArray<juce::TextEditor> pluginDirEditors;
    juce::OwnedArray<juce::ComboBox> pluginFormatBoxes;
    juce::TextEditor licenceEditor;
    juce::TextEditor standaloneDirEditor;
    juce::TextButton cancelButton;
    juce::TextButton installButton;
    juce::TextButton addPluginButton;
    juce::Label standaloneLabel;
    juce::Label pluginLabel;
    juce::ImageButton standaloneFolderButton;
    juce::Image productLogo;
    juce::Image bannerImage;
    juce::Image backgroundImage;
    juce::Image folderImage;
    InstallThread installThread;
    InstallPlatform::DefaultFolders defaultFolders;
    juce::File propertiesFile;
    std::unique_ptr<juce::XmlElement> propertiesXml;
    bool propertiesFileUnreadable = false; // there, but not a document the page could read
    Arguments arguments;
    juce::String installErrors;

    friend class InstallThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerComponent)
};
