#include "TestHelpers.h"

#include "Platform/LinuxInstallPlatform.h"

#include <sys/stat.h>
#include <unistd.h>

TEST (LinuxInstallPlatform, TheWorkFolderIsPrivateAndNeverALink)
{
    TemporaryHome home;
    LinuxInstallPlatform platform;

    juce::File folder;
    ASSERT_TRUE (platform.createTemporaryFolder (folder).wasOk());
    const auto expected = home.getFolder().getChildFile (".cache/" + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension());
    EXPECT_EQ (folder, expected);
    ASSERT_TRUE (folder.isDirectory());

    struct stat info = {};
    ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // A link in its place would let the clean-up delete someone else's files.
    TemporaryFolder elsewhere;
    folder.deleteRecursively();
    ASSERT_TRUE (elsewhere.getFolder().createSymbolicLink (folder, true));
    juce::File refused;
    EXPECT_TRUE (platform.createTemporaryFolder (refused).failed());
    EXPECT_EQ (refused, folder);
    EXPECT_TRUE (elsewhere.getFolder().isDirectory());
}

TEST (LinuxInstallPlatform, NamesTheUserWithoutALoginTerminal)
{
    LinuxInstallPlatform platform;
    juce::String expected;
    runProgram ({ "id", "-un" }, &expected);
    EXPECT_EQ (platform.getUserName(), expected.trim());
}

TEST (LinuxInstallPlatform, StartsAProgramDetachedAndReportsWhatCouldNotStart)
{
    TemporaryFolder work ("tobri platform");
    const auto script = work / "script.sh";
    const auto output = work / "arguments.txt";
    script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/arguments.tmp\"\n"
                            "mv \"$(dirname \"$0\")/arguments.tmp\" \"$(dirname \"$0\")/arguments.txt\"\n",
                            false, false, "\n");

    LinuxInstallPlatform platform;
    EXPECT_EQ (LinuxInstallPlatform::startDetached ({ script.getFullPathName(), "a" }), InstallPlatform::launchFailed)
        << "not executable yet";
    ASSERT_TRUE (platform.makeExecutable (script));

    // Empty arguments and blanks keep their places.
    EXPECT_EQ (LinuxInstallPlatform::startDetached ({ script.getFullPathName(), "one", "", "two words" }), InstallPlatform::success);

    for (int i = 0; i < 100 && ! output.existsAsFile(); ++i)
        juce::Thread::sleep (20);

    EXPECT_EQ (output.loadFileAsString(), "[one]\n[]\n[two words]\n");
    EXPECT_EQ (LinuxInstallPlatform::startDetached ({ (work / "missing").getFullPathName() }), InstallPlatform::launchFailed);
}

TEST (LinuxInstallPlatform, TheAuthorizationCallsFollowTheirOrder)
{
    LinuxInstallPlatform platform;
    EXPECT_EQ (platform.copyAdministratorRight(), InstallPlatform::noReference);
    EXPECT_EQ (platform.executeWithPrivileges (juce::File ("/bin/true"), {}), InstallPlatform::noReference);

    EXPECT_EQ (platform.createAuthorization(), InstallPlatform::success);

    if (geteuid() == 0)
    {
        EXPECT_EQ (platform.copyAdministratorRight(), InstallPlatform::success);
        EXPECT_EQ (platform.executeWithPrivileges (juce::File ("/bin/true"), {}), InstallPlatform::success);
    }

    platform.freeAuthorization();
    EXPECT_EQ (platform.executeWithPrivileges (juce::File ("/bin/true"), {}), InstallPlatform::noReference);
}
