#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The system services the installer needs that are not the framework's: its private work
    folder, the user's name, the default folders and the administrator right to start the
    install script.

    The four authorization calls follow the shape of the system's own service: create a
    reference, ask for the administrator right, execute with it, free it. Where the system asks
    for the password only when the script starts, the prompt's answer comes back from the
    launch (rightDenied, rightCancelled). Tests replace the whole object.
*/
class InstallPlatform
{
public:
    /** Status codes of the authorization calls. The values are stable: they reach the user in
        the report ("Install script failed to execute with code: N").
    */
    enum Status
    {
        success = 0,
        noReference = 1,     // no authorization was created, or it was freed
        rightDenied = 2,     // the user was refused, or failed to authenticate
        rightCancelled = 3,  // the user dismissed the administrator prompt
        noElevationTool = 4, // not root, and no way to become root on this system
        launchFailed = 5,    // the script could not be started
        launchAbandoned = 6, // the job was cancelled while the prompt was up; nothing started
        scriptChanged = 7    // the script is not the one the installer unpacked; nothing started
    };

    /** Where the page proposes to install when the user has no stored choice. */
    struct DefaultFolders
    {
        juce::String pluginFolderBase; // ends in "/": base + "Components" or "VST"
        juce::String standaloneFolder;
    };

    virtual ~InstallPlatform() = default;

    /** Sets the folder to the installer's own work folder, and creates it if needed, readable by
        the user alone. Fails when it cannot be created or is not a real folder of the user's.
    */
    virtual juce::Result createTemporaryFolder (juce::File& folder) = 0;

    /** The installer's own work folder, as createTemporaryFolder makes it (nothing is made here). */
    virtual juce::File getTemporaryFolder() = 0;

    /** The file system that holds the folder (which must exist): an id that tells file systems
        apart, and the bytes this user may still write there. False when it cannot be told.
    */
    virtual bool getVolumeSpace (const juce::File& folder, juce::uint64& volumeId, juce::uint64& freeBytes) = 0;

    /** The login name of the user the installer works for; never empty. */
    virtual juce::String getUserName() = 0;

    /** The system's plug-in and application folders where this user can install into them,
        otherwise the same layout inside the user's home folder.
    */
    virtual DefaultFolders getDefaultFolders() = 0;

    /** Makes the file executable: owner read, write and execute; group and others read and execute. */
    virtual bool makeExecutable (const juce::File& file) = 0;

    virtual int createAuthorization() = 0;
    virtual int copyAdministratorRight() = 0;

    /** Starts the script as the superuser and returns once it has really started, detached.
        While a prompt is up, shouldAbandon is asked every few milliseconds; when it says yes
        the prompt is ended, nothing starts, and launchAbandoned comes back.
    */
    virtual int executeWithPrivileges (const juce::File& script,
                                       const juce::StringArray& arguments,
                                       const std::function<bool()>& shouldAbandon) = 0;

    virtual void freeAuthorization() = 0;

    /** Whether the script that this object last started is still running: a new run must not
        take its work folder or its completion marker.
    */
    virtual bool isEarlierScriptRunning() = 0;

    /** The implementation for the system the installer runs on. */
    static std::unique_ptr<InstallPlatform> createForThisSystem();

    /** Called once, first thing in the process: when the superuser started the installer on
        behalf of a user (sudo, pkexec), the installer from then on works for that user.
    */
    static void actForInvokingUser();
};
