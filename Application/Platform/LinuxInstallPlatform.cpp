#include "LinuxInstallPlatform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    const char* const bashPath = "/bin/bash";

    // Runs as root below the elevation tool, with the script's path as "$0" and its arguments
    // as "$@": nothing is pasted into the command. The script lies in the user's work folder,
    // where it may have changed since the installer unpacked it: root runs its own copy, and only
    // when that matches the digest the installer passes after the 17 arguments. The copy is read
    // by bash rather than executed, so a work folder on a noexec mount still works. "started" on
    // standard output is the signal the installer waits for; an exit without it means nothing
    // was started (125: no script, 124: not the installer's script).
    const char* const starterCommand =
        "expected=\n"
        "for pair in \"${@:18}\"; do [ \"${pair%%=*}\" = installScript.sh ] && expected=${pair#*=}; done\n"
        "[ -n \"$expected\" ] || exit 124\n"
        "[ -f \"$0\" ] && [ ! -L \"$0\" ] || exit 125\n"
        "copy=$(mktemp -d /tmp/tobri-start.XXXXXX) || exit 125\n"
        "script=$copy/installScript.sh\n"
        "if ! cp -P -- \"$0\" \"$script\" 2>/dev/null || [ ! -f \"$script\" ] || [ -L \"$script\" ]; then rm -rf \"$copy\"; exit 125; fi\n"
        "digest=$(sha256sum < \"$script\")\n"
        "if [ \"${digest%% *}\" != \"$expected\" ]; then rm -rf \"$copy\"; exit 124; fi\n"
        "/bin/bash \"$script\" \"$@\" </dev/null >/dev/null 2>&1 &\n"
        "echo \"started $!\"\n";
    const char* const startSignal = "started";

    // The only environment a root process of ours gets: pkexec gives the same.
    const char* const rootEnvironment[] = { "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "USER=root",
                                            "LOGNAME=root", "SHELL=/bin/bash", nullptr };

    constexpr int starterScriptChanged = 124;
    constexpr int pkexecDismissed = 126;
    constexpr int pkexecNotAuthorised = 127;
    constexpr int pollSliceMs = 20;
    constexpr int terminateGraceMs = 2000;

    /** The argument vector as C strings, made before forking: the child may not allocate. */
    struct ArgumentVector
    {
        explicit ArgumentVector (const juce::StringArray& commandLine)
        {
            for (auto& argument : commandLine)
                storage.emplace_back (argument.toStdString());

            for (auto& argument : storage)
                pointers.push_back (argument.data());

            pointers.push_back (nullptr);
        }

        std::vector<std::string> storage;
        std::vector<char*> pointers;
    };

    /** In a forked child: keep none of the installer's descriptors across exec. */
    void closeInheritedDescriptors()
    {
        if (close_range (STDERR_FILENO + 1, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
            return;

        const auto maxDescriptor = (int) sysconf (_SC_OPEN_MAX);

        for (int fd = STDERR_FILENO + 1; fd < maxDescriptor && fd < 65536; ++fd)
            fcntl (fd, F_SETFD, FD_CLOEXEC);
    }

    /** In a forked child of a process that works for a user but kept root as its real and
        saved user (see actForInvokingUser): all the way back to root.
    */
    bool becomeRoot()
    {
        if (getuid() == 0 && geteuid() == 0 && getegid() == 0)
            return true;

        const gid_t rootGroup = 0;
        return setresuid (0, 0, 0) == 0 && setgroups (1, &rootGroup) == 0 && setresgid (0, 0, 0) == 0;
    }

    /** In a forked child: what the installer's threads blocked or ignored must not reach the
        command, or it could not be ended.
    */
    void resetSignals()
    {
        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);

        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
            if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
                signal (signalNumber, SIG_DFL);
    }

    bool reaped (pid_t child, int& status, int options)
    {
        for (;;)
        {
            const auto result = waitpid (child, &status, options);

            if (result == child)
                return true;

            if (result < 0 && errno == EINTR)
                continue;

            return false;
        }
    }

    /** Ends a child that is still prompting: politely first. Fails when it is ours no longer
        to end (it became root, so the script is on its way).
    */
    bool endChild (pid_t child, int& status)
    {
        if (kill (child, SIGTERM) != 0)
            return false;

        for (int waited = 0; waited < terminateGraceMs; waited += pollSliceMs)
        {
            if (reaped (child, status, WNOHANG))
                return true;

            usleep (pollSliceMs * 1000);
        }

        kill (child, SIGKILL);
        return reaped (child, status, 0);
    }

    /** A file of /proc: no size, words that end in zero bytes; read as it comes. */
    std::string readProcessFile (const std::string& path)
    {
        std::string text;
        const auto fd = open (path.c_str(), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return text;

        char buffer[4096];
        ssize_t count;

        while (text.size() < 65536 && (count = read (fd, buffer, sizeof (buffer))) > 0)
            text.append (buffer, (size_t) count);

        close (fd);
        return text;
    }

    bool canUseSystemFolder (const juce::File& folder)
    {
        return folder.isDirectory()
               && faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK | X_OK, AT_EACCESS) == 0;
    }
} // namespace

//==============================================================================
LinuxInstallPlatform::LinuxInstallPlatform() = default;
LinuxInstallPlatform::~LinuxInstallPlatform() = default;

juce::File LinuxInstallPlatform::getUserCacheFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
}

juce::File LinuxInstallPlatform::getTemporaryFolder()
{
    const auto name = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension();
    return getUserCacheFolder().getChildFile (name);
}

bool LinuxInstallPlatform::getVolumeSpace (const juce::File& folder, juce::uint64& volumeId, juce::uint64& freeBytes)
{
    struct stat info = {};
    struct statvfs volume = {};
    const auto path = folder.getFullPathName().toRawUTF8();

    if (stat (path, &info) != 0 || statvfs (path, &volume) != 0)
        return false;

    volumeId = (juce::uint64) info.st_dev;
    freeBytes = (juce::uint64) volume.f_bavail * (juce::uint64) volume.f_frsize;
    return true;
}

juce::Result LinuxInstallPlatform::createTemporaryFolder (juce::File& folder)
{
    folder = getTemporaryFolder();

    // The job deletes this folder with all it holds: it must be a real folder of our own.
    if (folder.isSymbolicLink())
        return juce::Result::fail (folder.getFullPathName() + " is a link");

    const auto result = folder.createDirectory();

    if (result.failed())
        return result;

    if (chmod (folder.getFullPathName().toRawUTF8(), S_IRWXU) != 0)
        return juce::Result::fail ("Could not make " + folder.getFullPathName() + " private");

    return juce::Result::ok();
}

juce::String LinuxInstallPlatform::getUserName()
{
    // Working for a user on root's behalf (sudo): that user, whatever the terminal says.
    if (geteuid() != getuid())
        if (const auto* account = getpwuid (geteuid()))
            return juce::String::fromUTF8 (account->pw_name);

    // Without a controlling terminal getlogin() has no answer; the real user id always has one.
    if (const auto* login = getlogin())
        if (*login != 0)
            return juce::String::fromUTF8 (login);

    if (const auto* account = getpwuid (getuid()))
        if (account->pw_name != nullptr && *account->pw_name != 0)
            return juce::String::fromUTF8 (account->pw_name);

    return juce::String ((int) getuid());
}

InstallPlatform::DefaultFolders LinuxInstallPlatform::chooseDefaultFolders (const juce::File& systemRoot,
                                                                           const juce::File& home,
                                                                           bool superuser)
{
    const juce::String pluginBase ("Library/Audio/Plug-Ins/");
    const juce::String applications ("Applications");

    // Both plug-in folders or neither: the format switch moves a row between them.
    const auto systemPlugins = superuser
                               || (canUseSystemFolder (systemRoot.getChildFile (pluginBase + "Components"))
                                   && canUseSystemFolder (systemRoot.getChildFile (pluginBase + "VST")));
    const auto systemApplications = superuser || canUseSystemFolder (systemRoot.getChildFile (applications));

    const auto under = [] (const juce::File& folder, const juce::String& relative)
    {
        return folder.getFullPathName().trimCharactersAtEnd ("/") + "/" + relative;
    };

    return { under (systemPlugins ? systemRoot : home, pluginBase),
             under (systemApplications ? systemRoot : home, applications) };
}

InstallPlatform::DefaultFolders LinuxInstallPlatform::getDefaultFolders()
{
    return chooseDefaultFolders (juce::File ("/"),
                                 juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                 geteuid() == 0);
}

bool LinuxInstallPlatform::makeExecutable (const juce::File& file)
{
    return chmod (file.getFullPathName().toRawUTF8(), 0755) == 0;
}

void LinuxInstallPlatform::actForInvokingUser()
{
    if (getuid() != 0 || geteuid() != 0)
        return;

    const char* idText = getenv ("SUDO_UID");

    if (idText == nullptr || *idText == 0)
        idText = getenv ("PKEXEC_UID");

    if (idText == nullptr || *idText == 0)
        return;

    char* end = nullptr;
    errno = 0;
    const auto id = std::strtoul (idText, &end, 10);

    if (errno != 0 || *end != 0 || id == 0 || id >= (unsigned long) UINT_MAX)
        return;

    const auto* account = getpwuid ((uid_t) id);

    if (account == nullptr)
        return;

    const std::string name (account->pw_name), home (account->pw_dir);
    const auto uid = account->pw_uid;
    const auto gid = account->pw_gid;

    // Half a change would leave a process that is neither root's nor the user's: stop instead.
    if (initgroups (name.c_str(), gid) != 0 || setresgid ((gid_t) -1, gid, (gid_t) -1) != 0
        || setresuid ((uid_t) -1, uid, (uid_t) -1) != 0)
    {
        perror ("Could not take the identity of the invoking user");
        std::_Exit (1);
    }

    setenv ("HOME", home.c_str(), 1);
    setenv ("USER", name.c_str(), 1);
    setenv ("LOGNAME", name.c_str(), 1);

    // Root's own settings would put the user's files into root's folders.
    for (auto* variable : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XAUTHORITY" })
        unsetenv (variable);
}

//==============================================================================
int LinuxInstallPlatform::createAuthorization()
{
    hasReference = true;
    route = Route::none;
    return success;
}

int LinuxInstallPlatform::copyAdministratorRight()
{
    if (! hasReference)
        return noReference;

    // Root, or working for a user on root's behalf: no prompt is needed.
    if (getuid() == 0 || geteuid() == 0)
    {
        route = Route::direct;
        return success;
    }

    // pkexec asks for the password when it starts the script; its answer comes with the launch.
    if (access (pkexecPath, X_OK) == 0)
    {
        route = Route::pkexec;
        return success;
    }

    return noElevationTool;
}

juce::StringArray LinuxInstallPlatform::getStarterCommand (const juce::File& script, const juce::StringArray& arguments)
{
    juce::StringArray command { bashPath, "-c", starterCommand, script.getFullPathName() };
    command.addArray (arguments);
    return command;
}

int LinuxInstallPlatform::statusForStarterResult (const StarterResult& result)
{
    if (result.abandoned)
        return launchAbandoned;

    if (result.started)
        return success;

    return result.exitStatus == starterScriptChanged ? scriptChanged : launchFailed;
}

int LinuxInstallPlatform::statusForPkexecResult (const StarterResult& result)
{
    if (result.abandoned)
        return launchAbandoned;

    if (result.started)
        return success;

    if (result.exitStatus == pkexecDismissed)
        return rightCancelled;

    if (result.exitStatus == pkexecNotAuthorised)
        return rightDenied;

    return statusForStarterResult (result);
}

int LinuxInstallPlatform::executeWithPrivileges (const juce::File& script,
                                                 const juce::StringArray& arguments,
                                                 const std::function<bool()>& shouldAbandon)
{
    if (! hasReference)
        return noReference;

    const auto starter = getStarterCommand (script, arguments);

    StarterResult result;

    switch (route)
    {
        case Route::direct:
            result = runStarter (starter, true, shouldAbandon);
            break;

        case Route::pkexec:
        {
            juce::StringArray commandLine (pkexecPath);
            commandLine.addArray (starter);
            result = runStarter (commandLine, false, shouldAbandon);
            break;
        }

        case Route::none:
        default:
            return noElevationTool;
    }

    if (result.started)
        lastScriptProcess = result.scriptProcess;

    return route == Route::pkexec ? statusForPkexecResult (result) : statusForStarterResult (result);
}

bool LinuxInstallPlatform::isEarlierScriptRunning()
{
    return lastScriptProcess > 0 && isInstallScriptProcess (lastScriptProcess);
}

bool LinuxInstallPlatform::isInstallScriptProcess (int processId)
{
    if (kill (processId, 0) != 0 && errno != EPERM)
        return false;

    const auto folder = "/proc/" + std::to_string (processId);

    // A script that has ended but was not yet reaped is no longer running.
    const auto status = readProcessFile (folder + "/stat");
    const auto state = status.rfind (") ");

    if (state == std::string::npos || status[state + 2] == 'Z' || status[state + 2] == 'X')
        return false;

    // The id alone could have been reused: the command line says whether it is still ours. (It
    // reads empty while the process is between fork and exec: then it is still starting.)
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const auto commandLine = readProcessFile (folder + "/cmdline");

        if (! commandLine.empty())
            return commandLine.find ("/installScript.sh") != std::string::npos;

        usleep (pollSliceMs * 1000);
    }

    return true;
}

void LinuxInstallPlatform::freeAuthorization()
{
    hasReference = false;
    route = Route::none;
}

//==============================================================================
LinuxInstallPlatform::StarterResult LinuxInstallPlatform::runStarter (const juce::StringArray& commandLine,
                                                                      bool asRoot,
                                                                      const std::function<bool()>& shouldAbandon)
{
    StarterResult result;

    if (commandLine.isEmpty())
    {
        result.execFailed = true;
        return result;
    }

    ArgumentVector argv (commandLine);
    int output[2], execErrors[2];

    if (pipe2 (output, O_CLOEXEC) != 0)
        return result;

    if (pipe2 (execErrors, O_CLOEXEC) != 0)
    {
        close (output[0]);
        close (output[1]);
        return result;
    }

    const auto child = fork();

    if (child == 0)
    {
        const auto devNull = open ("/dev/null", O_RDONLY);

        if (devNull >= 0)
            dup2 (devNull, STDIN_FILENO);

        dup2 (output[1], STDOUT_FILENO);
        closeInheritedDescriptors();
        resetSignals();

        int error = 0;

        if (asRoot)
        {
            // Its own session: a signal to the installer's terminal must not reach the script.
            setsid();

            if (! becomeRoot())
                error = errno;
        }

        if (error == 0)
        {
            execve (argv.pointers[0], argv.pointers.data(),
                    asRoot ? const_cast<char* const*> (rootEnvironment) : environ);
            error = errno;
        }

        [[maybe_unused]] const auto written = write (execErrors[1], &error, sizeof (error));
        _exit (127);
    }

    close (output[1]);
    close (execErrors[1]);

    if (child < 0)
    {
        close (output[0]);
        close (execErrors[0]);
        result.execFailed = true;
        return result;
    }

    std::string received;
    bool endOfOutput = false, exited = false;
    int status = 0;

    while (! (endOfOutput && exited))
    {
        result.started = received.find (startSignal) != std::string::npos;

        // Once the script is on its way there is nothing left to abandon.
        if (! result.started && ! exited && shouldAbandon != nullptr && shouldAbandon())
        {
            if (endChild (child, status))
            {
                result.abandoned = true;
                exited = true;
                break;
            }
        }

        if (! endOfOutput)
        {
            pollfd pending { output[0], POLLIN, 0 };

            if (poll (&pending, 1, pollSliceMs) > 0)
            {
                char buffer[256];
                const auto count = read (output[0], buffer, sizeof (buffer));

                if (count > 0)
                    received.append (buffer, (size_t) count);
                else if (count == 0 || errno != EINTR)
                    endOfOutput = true;
            }
            else if (exited)
            {
                // Nothing more is coming from a starter that has ended.
                endOfOutput = true;
            }
        }
        else
        {
            usleep (pollSliceMs * 1000);
        }

        if (! exited)
            exited = reaped (child, status, WNOHANG);
    }

    close (output[0]);

    int execError = 0;
    ssize_t count;
    while ((count = read (execErrors[0], &execError, sizeof (execError))) < 0 && errno == EINTR) {}
    close (execErrors[0]);

    result.execFailed = count > 0;
    const auto signal = received.find (startSignal);
    result.started = ! result.abandoned && signal != std::string::npos;

    if (result.started)
        result.scriptProcess = std::atoi (received.c_str() + signal + std::strlen (startSignal));
    result.exitStatus = (exited && WIFEXITED (status)) ? WEXITSTATUS (status) : -1;
    return result;
}
