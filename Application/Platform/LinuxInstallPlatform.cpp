#include "LinuxInstallPlatform.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
    const char* const pkexecPath = "/usr/bin/pkexec";
    const char* const shellPath = "/bin/sh";

    // Started by pkexec: the script goes to the background so that pkexec returns as soon as
    // the right was granted; its exit status then tells whether the user was refused. The
    // script's path and arguments arrive as "$0" and "$@": nothing is pasted into the command.
    const char* const detachCommand = "\"$0\" \"$@\" </dev/null >/dev/null 2>&1 &";

    constexpr int pkexecDismissed = 126;
    constexpr int pkexecNotAuthorised = 127;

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

    void redirectStandardStreamsToNull()
    {
        const auto devNull = open ("/dev/null", O_RDWR);

        if (devNull >= 0)
        {
            dup2 (devNull, STDIN_FILENO);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);

            if (devNull > STDERR_FILENO)
                close (devNull);
        }
    }

    /** In a forked child: keep none of the installer's descriptors across exec. */
    void closeInheritedDescriptors()
    {
        if (close_range (STDERR_FILENO + 1, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
            return;

        const auto maxDescriptor = (int) sysconf (_SC_OPEN_MAX);

        for (int fd = STDERR_FILENO + 1; fd < maxDescriptor && fd < 65536; ++fd)
            fcntl (fd, F_SETFD, FD_CLOEXEC);
    }
} // namespace

//==============================================================================
LinuxInstallPlatform::LinuxInstallPlatform() = default;
LinuxInstallPlatform::~LinuxInstallPlatform() = default;

juce::File LinuxInstallPlatform::getUserCacheFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
}

juce::Result LinuxInstallPlatform::createTemporaryFolder (juce::File& folder)
{
    const auto name = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension();
    folder = getUserCacheFolder().getChildFile (name);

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
    // Without a controlling terminal getlogin() has no answer; the real user id always has one.
    if (const auto* login = getlogin())
        if (*login != 0)
            return juce::String::fromUTF8 (login);

    if (const auto* account = getpwuid (getuid()))
        if (account->pw_name != nullptr && *account->pw_name != 0)
            return juce::String::fromUTF8 (account->pw_name);

    return juce::String ((int) getuid());
}

bool LinuxInstallPlatform::makeExecutable (const juce::File& file)
{
    return chmod (file.getFullPathName().toRawUTF8(), 0755) == 0;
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

    if (geteuid() == 0)
    {
        route = Route::direct;
        return success;
    }

    // pkexec asks for the password when it starts the script.
    if (access (pkexecPath, X_OK) == 0)
    {
        route = Route::pkexec;
        return success;
    }

    return noElevationTool;
}

int LinuxInstallPlatform::executeWithPrivileges (const juce::File& script, const juce::StringArray& arguments)
{
    if (! hasReference)
        return noReference;

    juce::StringArray commandLine;

    switch (route)
    {
        case Route::direct:
            commandLine.add (script.getFullPathName());
            commandLine.addArray (arguments);
            return startDetached (commandLine);

        case Route::pkexec:
        {
            commandLine.addArray ({ pkexecPath, shellPath, "-c", detachCommand, script.getFullPathName() });
            commandLine.addArray (arguments);
            const auto status = runAndWait (commandLine);

            if (status == 0)
                return success;

            if (status == pkexecDismissed)
                return rightCancelled;

            return status == pkexecNotAuthorised ? rightDenied : launchFailed;
        }

        case Route::none:
        default:
            return rightDenied;
    }
}

void LinuxInstallPlatform::freeAuthorization()
{
    hasReference = false;
    route = Route::none;
}

//==============================================================================
int LinuxInstallPlatform::startDetached (const juce::StringArray& commandLine)
{
    if (commandLine.isEmpty())
        return launchFailed;

    ArgumentVector argv (commandLine);
    int errorPipe[2];

    if (pipe2 (errorPipe, O_CLOEXEC) != 0)
        return launchFailed;

    const auto child = fork();

    if (child < 0)
    {
        close (errorPipe[0]);
        close (errorPipe[1]);
        return launchFailed;
    }

    if (child == 0)
    {
        // The intermediate child ends at once; the grandchild belongs to init from then on.
        setsid();
        const auto grandchild = fork();

        if (grandchild != 0)
            _exit (grandchild < 0 ? 1 : 0);

        redirectStandardStreamsToNull();
        closeInheritedDescriptors();
        execv (argv.pointers[0], argv.pointers.data());

        const int error = errno;
        [[maybe_unused]] const auto written = write (errorPipe[1], &error, sizeof (error));
        _exit (127);
    }

    close (errorPipe[1]);

    int childStatus = 0;
    while (waitpid (child, &childStatus, 0) < 0 && errno == EINTR) {}

    // The pipe closes on a successful exec; an errno arriving through it means exec failed.
    int execError = 0;
    ssize_t received;
    while ((received = read (errorPipe[0], &execError, sizeof (execError))) < 0 && errno == EINTR) {}
    close (errorPipe[0]);

    if (! WIFEXITED (childStatus) || WEXITSTATUS (childStatus) != 0 || received > 0)
        return launchFailed;

    return success;
}

int LinuxInstallPlatform::runAndWait (const juce::StringArray& commandLine)
{
    if (commandLine.isEmpty())
        return -1;

    ArgumentVector argv (commandLine);
    const auto child = fork();

    if (child < 0)
        return -1;

    if (child == 0)
    {
        closeInheritedDescriptors();
        execv (argv.pointers[0], argv.pointers.data());
        _exit (127);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
