#pragma once

#include "InstallPlatform.h"

/** The install job's system services on Linux.

    Elevation: a root installer starts the script itself; otherwise polkit's pkexec asks for the
    administrator's password and starts it. Either way a small root-side starter runs the script
    with bash (so a home folder mounted noexec does not matter) and reports on its standard
    output that it really started. The work folder is the user's cache folder plus the
    executable's name, never the shared /tmp, because the job deletes it with all it holds.
*/
class LinuxInstallPlatform : public InstallPlatform
{
public:
    LinuxInstallPlatform();
    ~LinuxInstallPlatform() override;

    juce::Result createTemporaryFolder (juce::File& folder) override;
    juce::File getTemporaryFolder() override;
    bool getVolumeSpace (const juce::File& folder, juce::uint64& volumeId, juce::uint64& freeBytes) override;
    juce::String getUserName() override;
    DefaultFolders getDefaultFolders() override;
    bool makeExecutable (const juce::File& file) override;

    int createAuthorization() override;
    int copyAdministratorRight() override;
    int executeWithPrivileges (const juce::File& script,
                               const juce::StringArray& arguments,
                               const std::function<bool()>& shouldAbandon) override;
    void freeAuthorization() override;
    bool isEarlierScriptRunning() override;

    //==============================================================================
    /** How a starter process ended. */
    struct StarterResult
    {
        bool started = false;   // it said that the script is running
        bool abandoned = false; // ended on request before it said so
        bool execFailed = false;
        int exitStatus = -1;    // -1 when it did not exit normally
        int scriptProcess = 0;  // the started script's process id, as the starter reported it
    };

    /** Runs the command and waits, asking shouldAbandon every few milliseconds, until it has
        printed the start signal and ended. With asRoot, a process that runs for a user but
        may become root again (started through sudo) becomes root for the command.
    */
    static StarterResult runStarter (const juce::StringArray& commandLine,
                                     bool asRoot,
                                     const std::function<bool()>& shouldAbandon);

    /** The command that starts the script below the elevation tool: a root-side starter that
        runs the script in the background with bash and prints the start signal.
    */
    static juce::StringArray getStarterCommand (const juce::File& script, const juce::StringArray& arguments);

    /** Maps the starter's answer to a status. */
    static int statusForStarterResult (const StarterResult& result);

    /** Maps pkexec's answer to a status: 126 the prompt was dismissed, 127 refused. */
    static int statusForPkexecResult (const StarterResult& result);

    /** The defaults for a user with this home, given where the system's folders lie. */
    static DefaultFolders chooseDefaultFolders (const juce::File& systemRoot, const juce::File& home, bool superuser);

    /** Whether the process runs our install script. */
    static bool isInstallScriptProcess (int processId);

    /** The cache folder below which the work folder lies. */
    static juce::File getUserCacheFolder();

    /** The elevation tool; a fixed path, never looked up through PATH. */
    static constexpr const char* pkexecPath = "/usr/bin/pkexec";

    /** See InstallPlatform::actForInvokingUser; the user's id comes from SUDO_UID or PKEXEC_UID
        and is honoured only when the real user is root. The process keeps root as its real and
        saved user, so that the script can be started without a prompt.
    */
    static void actForInvokingUser();

private:
    enum class Route
    {
        none,
        direct,
        pkexec
    };

    bool hasReference = false;
    Route route = Route::none;
    int lastScriptProcess = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxInstallPlatform)
};
