/*
 * Test helpers that isolate a test's files and environment and run external programs.
 * TemporaryHome points HOME at a fresh temporary folder and unsets the XDG variables for its
 * lifetime, then restores HOME and deletes the folder on destruction. Its properties helpers place
 * a file where the page looks for it under that home. runProgram spawns a child with stdin from
 * /dev/null and both output streams captured in one temporary file, then polls until the child
 * exits or a deadline passes.
 */
#include "TestHelpers.h"

#include "Page/InstallerComponent.h"

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

TemporaryHome::TemporaryHome()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("tobri-home", {}, false);
    folder.createDirectory();

    // Records whether HOME was set at all, so the destructor can unset it again rather than set it
    // to an empty value.
    if (const auto* home = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = home;
    }

    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    // With these unset, paths that would come from them fall back to locations under the new HOME.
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

void TemporaryHome::writeProperties (const std::vector<std::pair<const char*, const char*>>& attributes) const
{
    juce::XmlElement root ("TobriProperties");

    for (auto& [key, value] : attributes)
        root.setAttribute (key, value);

    const auto file = getPropertiesFile();
    // A fresh home has no .config/Preferences yet, so the parent folders are created before
    // writing.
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
    // Empty arguments must reach the program (the install script takes 17 positions, some
    // empty), so this spawns directly rather than through juce::ChildProcess, which drops them.
    const auto outputFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("tobri-output", ".txt", false);

    // The strings must outlive argv, which only points into their buffers; argv ends with a null
    // pointer, as posix_spawnp requires.
    std::vector<std::string> storage;
    std::vector<char*> argv;
    for (auto& argument : commandLine)
        storage.push_back (argument.toStdString());
    for (auto& argument : storage)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Duplicating stdout onto stderr sends both streams, interleaved, into the single output file.
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    pid_t pid = 0;
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    // A failed spawn returns -1, the same value as a child killed by a signal.
    if (spawned != 0)
        return -1;

    int status = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // With WNOHANG, waitpid returns 0 while the child is still running, so the loop checks the
    // deadline every 5 ms.
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            kill (pid, SIGKILL);
            // The killed child is reaped before returning, and -2 marks a timeout; output is left
            // untouched in that case.
            waitpid (pid, &status, 0);
            outputFile.deleteFile();
            return -2;
        }

        juce::Thread::sleep (5);
    }

    if (output != nullptr)
        *output = outputFile.loadFileAsString();

    outputFile.deleteFile();
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
