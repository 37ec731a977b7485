#pragma once

#include "InstallPlatform.h"

/** The install job's system services on Linux.

    Elevation: a root installer starts the script directly; otherwise polkit's pkexec asks for
    the administrator's password and starts it. The work folder is the user's cache folder plus
    the executable's name, never the shared /tmp, because the job deletes it with all it holds.
*/
class LinuxInstallPlatform : public InstallPlatform
{
public:
    LinuxInstallPlatform();
    ~LinuxInstallPlatform() override;

    juce::Result createTemporaryFolder (juce::File& folder) override;
    juce::String getUserName() override;
    bool makeExecutable (const juce::File& file) override;

    int createAuthorization() override;
    int copyAdministratorRight() override;
    int executeWithPrivileges (const juce::File& script, const juce::StringArray& arguments) override;
    void freeAuthorization() override;

    //==============================================================================
    /** Starts the program as a child of its own session and does not wait for it; reports only
        whether it could be started. The child is reaped at once, so none is left a zombie.
    */
    static int startDetached (const juce::StringArray& commandLine);

    /** Runs the program and waits for it; returns its exit status, or -1. */
    static int runAndWait (const juce::StringArray& commandLine);

    /** The cache folder below which the work folder lies. */
    static juce::File getUserCacheFolder();

private:
    enum class Route
    {
        none,
        direct,
        pkexec
    };

    bool hasReference = false;
    Route route = Route::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxInstallPlatform)
};
