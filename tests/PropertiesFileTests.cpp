/*
 * Tests how the installer page reads and writes its XML properties file inside a temporary home. A
 * fixture supplies the home and the installer look-and-feel, clears the default look-and-feel on
 * teardown, and can put raw text into the properties file before a page is built. The tests check
 * the file's name and place, the exact bytes written, and that unknown attributes and the root tag
 * survive a round trip. They also check that unusable files give an empty default root and are
 * left alone, and how writePropertiesFile records the copy it wrote in the page's arguments.
 */
#include "TestHelpers.h"

#include "LookAndFeel/InstallerLookAndFeel.h"
#include "Page/InstallerComponent.h"

namespace
{
    // The destructor body runs before the members are destroyed, so the default is cleared while
    // lookAndFeel still exists.
    struct PropertiesFixture : public ::testing::Test
    {
        TemporaryHome home;
        InstallerLookAndFeel lookAndFeel;

        ~PropertiesFixture() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        // Makes sure the preferences folder exists, then stores the text as given, which may be
        // empty or not XML at all.
        void writeRaw (const juce::String& text) const
        {
            home.getPropertiesFile().getParentDirectory().createDirectory();
            home.getPropertiesFile().replaceWithText (text);
        }
    };

} // namespace

// Building a page only reads: the destination is the home's properties file, and the source stays
// empty until a copy is written.
TEST_F (PropertiesFixture, TheFileLiesInThePreferencesFolderUnderTheMakerPrefix)
{
    InstallerComponent page;
    EXPECT_EQ (InstallerComponent::getPropertiesFileName(), "com.marquentaudio.Tobri.xml");
    EXPECT_EQ (page.getPropertiesFile(), home.getPropertiesFile());
    EXPECT_EQ (page.getArguments().dstSettingsFile, home.getPropertiesFile().getFullPathName());
    EXPECT_TRUE (page.getArguments().srcSettingsFile.isEmpty());
    EXPECT_FALSE (home.getPropertiesFile().exists()) << "loading writes nothing";
}

// The expected text has CRLF line ends, a blank line after the header, and attributes in the order
// they were set. Lines are wrapped, with continuation lines indented under the first attribute,
// and <, & and quotes are escaped.
TEST_F (PropertiesFixture, WritesTheExactBytesTheProductReads)
{
    InstallerComponent page;
    page.setProperty ("ContentDir", "/home/u/Documents/Marquent Audio/Tobri/");
    page.setProperty ("InstallDir", "/Applications/");
    page.setProperty ("PluginInstallDir", "/Library/Audio/Plug-Ins/Components/");
    page.setProperty ("PluginTypeA", "AU");
    page.setProperty ("Odd", "a<b & \"c\"");

    TemporaryFolder target;
    page.writePropertiesFile (target.getFolder());

    const auto written = target / "com.marquentaudio.Tobri.xml";
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<TobriProperties ContentDir=\"/home/u/Documents/Marquent Audio/Tobri/\" InstallDir=\"/Applications/\"\r\n"
        "                 PluginInstallDir=\"/Library/Audio/Plug-Ins/Components/\" PluginTypeA=\"AU\"\r\n"
        "                 Odd=\"a&lt;b &amp; &quot;c&quot;\"/>\r\n";

    // The UTF-8 byte count leaves out the string's terminator, so it has to be appended by hand.
    juce::MemoryBlock expectedBytes (expected.toRawUTF8(), expected.getNumBytesAsUTF8());
    expectedBytes.append ("", 1); // the zero byte that ends the file
    const auto bytes = readBytes (written);
    EXPECT_EQ (bytes, expectedBytes) << bytes.toString();
    // After a successful write, srcSettingsFile points at the copy just written.
    EXPECT_EQ (page.getArguments().srcSettingsFile, written.getFullPathName());

    // The same bytes as the framework's older whole-document call with the product's arguments.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    EXPECT_EQ (InstallerComponent::createPropertiesDocument (*page.getPropertiesXml()),
               page.getPropertiesXml()->createDocument ({}, false, true, "UTF-8", 60));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

// The stored root tag and attribute order are kept, InstallDir is overwritten in place, ContentDir
// is appended last, and "&amp;2" reads back as "&2".
TEST_F (PropertiesFixture, RoundTripKeepsUnknownAttributesTheirOrderAndTheRootName)
{
    writeRaw ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
              "<ProductSettings zeta=\"1\" InstallDir=\"/Old/\" alpha=\"&amp;2\"/>\r\n");

    InstallerComponent page;
    page.setProperty ("InstallDir", "/New/");
    page.setProperty ("ContentDir", "/c/");

    TemporaryFolder target;
    page.writePropertiesFile (target.getFolder());

    auto reread = juce::parseXML (target / "com.marquentaudio.Tobri.xml");
    ASSERT_NE (reread, nullptr);
    EXPECT_EQ (reread->getTagName(), "ProductSettings");
    ASSERT_EQ (reread->getNumAttributes(), 4);

    const char* const names[] = { "zeta", "InstallDir", "alpha", "ContentDir" };
    const char* const values[] = { "1", "/New/", "&2", "/c/" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (reread->getAttributeName (i), juce::String (names[i]));
        EXPECT_EQ (reread->getAttributeValue (i), juce::String (values[i]));
    }
}

TEST_F (PropertiesFixture, AFileThatCannotBeUsedGivesAFreshRoot)
{
    // The texts are an empty file, plain text, a tag left unclosed, and a header with no element.
    const char* const contents[] = { "", "not xml at all", "<TobriProperties InstallDir=\"/x/\"><a></TobriProperties>", "<?xml version=\"1.0\"?>" };

    for (auto* text : contents)
    {
        writeRaw (text);
        InstallerComponent page;
        ASSERT_NE (page.getPropertiesXml(), nullptr) << text;
        EXPECT_EQ (page.getPropertiesXml()->getTagName(), "TobriProperties") << text;
        EXPECT_EQ (page.getPropertiesXml()->getNumAttributes(), 0) << text;
        EXPECT_EQ (page.getStandaloneDirEditor().getText(), "/Applications") << text;
        // Loading a bad file does not rewrite it.
        EXPECT_EQ (home.getPropertiesFile().loadFileAsString(), juce::String (text)) << "left untouched";
    }

    // A missing file gives the same fresh root.
    home.getPropertiesFile().deleteFile();
    InstallerComponent page;
    EXPECT_EQ (page.getPropertiesXml()->getTagName(), "TobriProperties");
}

// Writing into the home's preferences folder makes the next page load that file; the inner scope
// destroys the first page before it.
TEST_F (PropertiesFixture, ReadsBackWhatItWroteIncludingTheZeroByte)
{
    {
        InstallerComponent page;
        page.setProperty ("InstallDir", "/");
        page.setProperty ("PluginInstallDir", "/p/");
        page.setProperty ("Empty", "");
        home.getPropertiesFile().getParentDirectory().createDirectory();
        page.writePropertiesFile (home.getPropertiesFile().getParentDirectory());
        ASSERT_TRUE (home.getPropertiesFile().existsAsFile());
    }

    InstallerComponent page;
    EXPECT_EQ (page.getProperty ("InstallDir", "default"), "/");
    EXPECT_EQ (page.getProperty ("Empty", "default"), "") << "present but empty is not the default";
    EXPECT_EQ (page.getProperty ("Missing", "default"), "default");
    // An InstallDir of "/" still shows /Applications, as in the short-value cases of the row
    // tests.
    EXPECT_EQ (page.getStandaloneDirEditor().getText(), "/Applications");
    EXPECT_EQ (page.getPluginSelectors().getReference (0).dirEditor->getText(), "/p/");
}

TEST_F (PropertiesFixture, AStaleCopyIsReplacedAndAnUnwritableTargetRecordsNothing)
{
    InstallerComponent page;
    TemporaryFolder target;
    const auto copy = target / InstallerComponent::getPropertiesFileName();
    // The stale text is 6000 characters, so a size under 200 bytes shows the file was replaced,
    // not written over in part.
    copy.replaceWithText (juce::String::repeatedString ("stale ", 1000));

    page.setProperty ("InstallDir", "/x/");
    page.writePropertiesFile (target.getFolder());
    EXPECT_FALSE (copy.loadFileAsString().contains ("stale"));
    EXPECT_LT (copy.getSize(), 200);

    const auto recorded = page.getArguments().srcSettingsFile;
    // Writing into a folder that does not exist fails, and srcSettingsFile keeps the path recorded
    // by the last good write.
    page.writePropertiesFile (target / "does/not/exist");
    EXPECT_EQ (page.getArguments().srcSettingsFile, recorded);
}
