#include "TestHelpers.h"

#include "Page/InstallerComponent.h"

#include <cstdlib>

TemporaryHome::TemporaryHome()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("tobri-home", {}, false);
    folder.createDirectory();

    if (const auto* home = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = home;
    }

    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DOCUMENTS_DIR");
}

TemporaryHome::~TemporaryHome()
{
    if (hadHome)
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        unsetenv ("HOME");

    folder.deleteRecursively();
}

juce::File TemporaryHome::getPropertiesFile() const
{
    return folder.getChildFile (".config/Preferences/" + InstallerComponent::getPropertiesFileName());
}

void TemporaryHome::writeProperties (std::initializer_list<std::pair<const char*, const char*>> attributes) const
{
    juce::XmlElement root ("TobriProperties");

    for (auto& [key, value] : attributes)
        root.setAttribute (key, value);

    const auto file = getPropertiesFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText (InstallerComponent::createPropertiesDocument (root));
}

TemporaryFolder::TemporaryFolder (const juce::String& prefix)
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, {}, false);
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

int runProgram (const juce::StringArray& commandLine, juce::String* output, int timeoutMs)
{
    juce::ChildProcess process;

    if (! process.start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    const auto text = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return -2;
    }

    if (output != nullptr)
        *output = text;

    return (int) process.getExitCode();
}
