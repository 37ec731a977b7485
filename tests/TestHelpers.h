#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A fresh folder used as HOME for the life of the object, so that the page's properties file,
    the documents folder and the installer's work folder all lie inside it.
*/
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    const juce::File& getFolder() const noexcept { return folder; }

    /** The page's properties file below this home. */
    juce::File getPropertiesFile() const;

    /** Writes a properties file whose root carries the given attributes, in order. */
    void writeProperties (const std::vector<std::pair<const char*, const char*>>& attributes) const;

private:
    juce::File folder;
    juce::String previousHome;
    bool hadHome = false;
};

/** A fresh, empty folder that is removed with everything in it. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "tobri-test");
    ~TemporaryFolder();

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;
};

/** Runs the message loop for a while, so that asynchronous notifications are delivered. */
void pumpMessages (int milliseconds = 30);

/** Reads a file's bytes. */
juce::MemoryBlock readBytes (const juce::File& file);

/** Runs a program with arguments and waits; returns its exit code, and its output through the pointer. */
int runProgram (const juce::StringArray& commandLine, juce::String* output = nullptr, int timeoutMs = 120000);
