#pragma once

#include <juce_core/juce_core.h>

/** The system services the install job needs that are not the framework's: its private work
    folder, the user's name and the administrator right to start the install script.

    The four authorization calls follow the shape of the system's own service: create a
    reference, ask for the administrator right, execute with it, free it. Tests replace the
    whole object.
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
        launchFailed = 5     // the script could not be started
    };

    virtual ~InstallPlatform() = default;

    /** Sets the folder to the installer's own work folder, and creates it if needed, readable by
        the user alone. Fails when it cannot be created or is not a real folder of the user's.
    */
    virtual juce::Result createTemporaryFolder (juce::File& folder) = 0;

    /** The login name of the user who runs the installer; never empty. */
    virtual juce::String getUserName() = 0;

    /** Makes the file executable: owner read, write and execute; group and others read and execute. */
    virtual bool makeExecutable (const juce::File& file) = 0;

    virtual int createAuthorization() = 0;
    virtual int copyAdministratorRight() = 0;

    /** Starts the script detached, as the superuser, and returns once it has started. */
    virtual int executeWithPrivileges (const juce::File& script, const juce::StringArray& arguments) = 0;

    virtual void freeAuthorization() = 0;

    /** The implementation for the system the installer runs on. */
    static std::unique_ptr<InstallPlatform> createForThisSystem();
};
