/*
 * Exercises the Linux platform layer of the installer against real processes: the private work
 * folder, the user name, the choice of default install folders, and the starter that runs the
 * install script through bash after checking its digest. A shell script put first on the command
 * line in place of pkexec lets the tests grant, dismiss, refuse or delay the prompt, and checks
 * how each answer maps to an InstallPlatform status. Scripts report by writing files into the
 * test's temporary folder, which the tests poll for. Tests that need the starter to run the script
 * directly, or a change of identity, run only as root.
 */
#include "TestHelpers.h"

#include "Engine/PayloadArchive.h"
#include "Platform/LinuxInstallPlatform.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** The starter runs root's own copy of the script from a folder of its own; the product's
        script removes it at its end, and so do the scripts of these tests.
    */
    const juce::String removeStartersCopy = "case $(dirname \"$0\") in /tmp/tobri-start.*) rm -rf \"$(dirname \"$0\")\" ;; esac\n";

    /** A script that writes its first three arguments, one "[...]" a line, into the folder given
        by the environment of the test (the starter runs a copy of it, elsewhere).
    */
    juce::File writeArgumentsScript (const TemporaryFolder& work)
    {
        const auto script = work / "script.sh";
        // Output goes to a temporary name and is then renamed, so waitForFile never reads a
        // half-written file; the folder is written into the text because the starter runs a copy
        // of the script from another folder.
        script.replaceWithText ("out='" + work.getFolder().getFullPathName() + "'\n"
                                "for a in \"${@:1:3}\"; do echo \"[$a]\"; done > \"$out/arguments.tmp\"\n"
                                "mv \"$out/arguments.tmp\" \"$out/arguments.txt\"\n" + removeStartersCopy,
                                false, false, "\n");
        return script;
    }

    /** The arguments padded to the script's 17, and the script's digest after them. */
    juce::StringArray withDigest (const juce::File& script, juce::StringArray arguments)
    {
        // Shorter lists are padded with empty strings to 17 places, e.g. { "x" } becomes "x" and
        // 16 empty ones, and the digest becomes the 18th argument.
        while (arguments.size() < 17)
            arguments.add ({});

        juce::MemoryBlock bytes;
        script.loadFileAsData (bytes);
        // The digest is the SHA-256 of the script's bytes as they are now, so a script whose bytes
        // differ no longer matches it.
        arguments.add ("installScript.sh=" + PayloadArchive::computeSha256 (bytes.getData(), bytes.getSize()));
        return arguments;
    }

    juce::String waitForFile (const juce::File& file)
    {
        // Polls every 20 ms for at most 250 rounds, about 5 seconds; then it reads whatever is
        // there, an empty string if the file never appeared.
        for (int i = 0; i < 250 && ! file.existsAsFile(); ++i)
            juce::Thread::sleep (20);

        return file.loadFileAsString();
    }

    /** Stands in for pkexec: answers as the file "answer" beside it says, with pkexec's exit
        codes, after an optional delay; on a grant it runs the command as pkexec does.
    */
    juce::File writePkexecStandIn (const TemporaryFolder& work)
    {
        const auto standIn = work / "pkexec";
        // The answer file holds a word and a delay in seconds; the loop sleeps 0.1 s ten times per
        // second of delay. A grant runs the command with an emptied environment except PKEXEC_UID,
        // while 126 and 127 are the codes returned for a dismissed and a refused prompt.
        standIn.replaceWithText ("#!/bin/bash\n"
                                 "here=$(dirname \"$0\")\n"
                                 "touch \"$here/prompted\"\n"
                                 "read -r answer delay < \"$here/answer\"\n"
                                 "for ((i = 0; i < ${delay:-0} * 10; i++)); do sleep 0.1; done\n"
                                 "case $answer in\n"
                                 "    grant) exec env -i PKEXEC_UID=\"$(id -u)\" \"$@\" ;;\n"
                                 "    dismiss) exit 126 ;;\n"
                                 "    refuse) exit 127 ;;\n"
                                 "    *) exit 1 ;;\n"
                                 "esac\n",
                                 false, false, "\n");
        // This script is run as a program, so unlike the install script it must be executable.
        chmod (standIn.getFullPathName().toRawUTF8(), 0755);
        return standIn;
    }
} // namespace

TEST (LinuxInstallPlatform, TheWorkFolderIsPrivateAndNeverALink)
{
    TemporaryHome home;
    LinuxInstallPlatform platform;

    juce::File folder;
    ASSERT_TRUE (platform.createTemporaryFolder (folder).wasOk());
    // The work folder is the executable's name under the home's .cache folder.
    const auto expected = home.getFolder().getChildFile (".cache/" + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension());
    EXPECT_EQ (folder, expected);
    ASSERT_TRUE (folder.isDirectory());

    struct stat info = {};
    ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    // Only the owner may read, write or enter it.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // A link in its place would let the clean-up delete someone else's files.
    TemporaryFolder elsewhere;
    // Replaces the folder with a link to another folder and asks again: the call must fail, still
    // report the path it refused, and leave the link's target in place.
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

TEST (LinuxInstallPlatform, DefaultFoldersAreTheSystemsWhereTheUserMayUseThem)
{
    TemporaryFolder system ("tobri system"), home ("tobri home");
    const auto root = system.getFolder().getFullPathName();
    const auto own = home.getFolder().getFullPathName();

    struct Case
    {
        const char* name;
        std::vector<const char*> existing;
        bool superuser;
        juce::String pluginBase, applications;
    };

    // Each case lists the folders that exist under the temporary system folder. In these cases the
    // system's plugin folder is chosen for root, or when both Components and VST exist there;
    // Applications is the system's only when it exists as a folder, which the last case tests with
    // a file in its place.
    const Case cases[] = {
        { "nothing there, a regular user", {}, false, own + "/Library/Audio/Plug-Ins/", own + "/Applications" },
        { "nothing there, root", {}, true, root + "/Library/Audio/Plug-Ins/", root + "/Applications" },
        { "only the Components folder", { "Library/Audio/Plug-Ins/Components" }, false,
          own + "/Library/Audio/Plug-Ins/", own + "/Applications" },
        { "everything there", { "Library/Audio/Plug-Ins/Components", "Library/Audio/Plug-Ins/VST", "Applications" }, false,
          root + "/Library/Audio/Plug-Ins/", root + "/Applications" },
        { "a file where Applications should be", { "Library/Audio/Plug-Ins/Components", "Library/Audio/Plug-Ins/VST" }, false,
          root + "/Library/Audio/Plug-Ins/", own + "/Applications" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty system folder.
        system.getFolder().deleteRecursively();
        system.getFolder().createDirectory();

        for (auto* folder : c.existing)
            ASSERT_TRUE (system.getFolder().getChildFile (folder).createDirectory().wasOk());

        if (juce::String (c.name).startsWith ("a file"))
            (system / "Applications").replaceWithText ("not a folder");

        const auto folders = LinuxInstallPlatform::chooseDefaultFolders (system.getFolder(), home.getFolder(), c.superuser);
        EXPECT_EQ (folders.pluginFolderBase, c.pluginBase);
        EXPECT_EQ (folders.standaloneFolder, c.applications);
    }

    // On this system: the real folders when root, the home's otherwise.
    LinuxInstallPlatform platform;
    // Only root has a fixed expectation here; for other users the result depends on which folders
    // this machine has.
    if (geteuid() == 0)
    {
        EXPECT_EQ (platform.getDefaultFolders().pluginFolderBase, "/Library/Audio/Plug-Ins/");
    }
}

TEST (LinuxInstallPlatform, TheStarterRunsTheScriptWithBashAndSaysThatItStarted)
{
    TemporaryFolder work ("tobri platform");
    const auto script = writeArgumentsScript (work);
    ASSERT_EQ (chmod (script.getFullPathName().toRawUTF8(), 0644), 0) << "not executable: bash reads it";

    // Empty arguments and blanks keep their places.
    const auto arguments = withDigest (script, { "one", "", "two words" });
    const auto result = LinuxInstallPlatform::runStarter (LinuxInstallPlatform::getStarterCommand (script, arguments), false, nullptr);
    EXPECT_TRUE (result.started);
    EXPECT_GT (result.scriptProcess, 0);
    // The script echoes its first three arguments in brackets, so the empty second argument shows
    // as "[]" and the blank inside "two words" survives.
    EXPECT_EQ (waitForFile (work / "arguments.txt"), "[one]\n[]\n[two words]\n");

    // What cannot start is known at once, from the starter's own answer; nothing runs.
    const auto link = work / "link.sh";
    ASSERT_TRUE (script.createSymbolicLink (link, true));
    const auto changed = work / "changed.sh";
    changed.replaceWithText ("touch '" + (work / "ran").getFullPathName() + "'\n");

    struct Case
    {
        const char* name;
        juce::File script;
        juce::StringArray arguments;
        int expected;
    };

    // A missing file and a link both fail to launch; a script whose bytes differ from the digest,
    // or a list with no digest at all, is reported as changed.
    const Case cases[] = {
        { "missing", work / "missing.sh", arguments, InstallPlatform::launchFailed },
        { "a link to the script", link, arguments, InstallPlatform::launchFailed },
        { "another script", changed, arguments, InstallPlatform::scriptChanged },
        { "no digest", script, { "one" }, InstallPlatform::scriptChanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto refused = LinuxInstallPlatform::runStarter (LinuxInstallPlatform::getStarterCommand (c.script, c.arguments), false, nullptr);
        EXPECT_FALSE (refused.started);
        // statusForStarterResult turns the starter's own answer into the InstallPlatform code.
        EXPECT_EQ (LinuxInstallPlatform::statusForStarterResult (refused), c.expected);
    }

    // Waits so that changed.sh, had it been started, would have had time to create "ran".
    juce::Thread::sleep (200);
    EXPECT_FALSE ((work / "ran").exists());

    // A program that does not exist sets execFailed, beyond leaving started false.
    const auto noProgram = LinuxInstallPlatform::runStarter ({ (work / "no-such-program").getFullPathName() }, false, nullptr);
    EXPECT_TRUE (noProgram.execFailed);
    EXPECT_FALSE (noProgram.started);
}

TEST (LinuxInstallPlatform, ThePromptsAnswersMapToTheirStatus)
{
    TemporaryFolder work ("tobri prompt");
    const auto script = writeArgumentsScript (work);
    const auto standIn = writePkexecStandIn (work);

    struct Case
    {
        const char* answer;
        int expected;
    };

    // Each answer runs with no delay; only a grant may let the script write its arguments.
    for (const auto& c : { Case { "grant", InstallPlatform::success },
                           Case { "dismiss", InstallPlatform::rightCancelled },
                           Case { "refuse", InstallPlatform::rightDenied },
                           Case { "broken", InstallPlatform::launchFailed } })
    {
        SCOPED_TRACE (c.answer);
        (work / "arguments.txt").deleteFile();
        (work / "answer").replaceWithText (juce::String (c.answer) + " 0\n", false, false, "\n");

        // The pkexec script comes first and the starter's command follows, the way pkexec takes
        // the command it runs.
        juce::StringArray commandLine (standIn.getFullPathName());
        commandLine.addArray (LinuxInstallPlatform::getStarterCommand (script, withDigest (script, { "x" })));
        const auto result = LinuxInstallPlatform::runStarter (commandLine, false, nullptr);
        // statusForPkexecResult maps the exit: the grant to success, 126 to rightCancelled, 127 to
        // rightDenied, and 1 to launchFailed.
        EXPECT_EQ (LinuxInstallPlatform::statusForPkexecResult (result), c.expected);

        if (c.expected == InstallPlatform::success)
        {
            // The arguments after "x" were padded with empty strings by withDigest, so the second
            // and third lines are empty brackets.
            EXPECT_EQ (waitForFile (work / "arguments.txt"), "[x]\n[]\n[]\n");
        }
        else
        {
            EXPECT_FALSE ((work / "arguments.txt").exists()) << "the script ran without the right";
        }
    }
}

TEST (LinuxInstallPlatform, AbandoningAPendingPromptEndsItAndStartsNothing)
{
    TemporaryFolder work ("tobri prompt");
    const auto script = writeArgumentsScript (work);
    const auto standIn = writePkexecStandIn (work);
    (work / "answer").replaceWithText ("grant 3\n", false, false, "\n");

    juce::StringArray commandLine (standIn.getFullPathName());
    commandLine.addArray (LinuxInstallPlatform::getStarterCommand (script, withDigest (script, { "x" })));

    int asked = 0;
    // The callback is asked while the prompt is pending; it answers true on its eleventh call,
    // which makes runStarter give up while the prompt is still in its 3-second delay.
    const auto result = LinuxInstallPlatform::runStarter (commandLine, false, [&asked]
                                                          {
                                                              return ++asked > 10;
                                                          });
    EXPECT_TRUE (result.abandoned);
    EXPECT_FALSE (result.started);
    EXPECT_EQ (LinuxInstallPlatform::statusForPkexecResult (result), InstallPlatform::launchAbandoned);
    // The prompt was reached before it was abandoned, so the abandon ended a running prompt rather
    // than keeping it from starting.
    EXPECT_TRUE ((work / "prompted").exists());

    // Past the moment the prompt would have granted: still nothing ran.
    juce::Thread::sleep (3500);
    EXPECT_FALSE ((work / "arguments.txt").exists());
}

TEST (LinuxInstallPlatform, TheAuthorizationCallsFollowTheirOrder)
{
    TemporaryFolder work ("tobri platform");
    const auto script = writeArgumentsScript (work);

    LinuxInstallPlatform platform;
    // Before createAuthorization neither call has anything to work with, and both answer
    // noReference.
    EXPECT_EQ (platform.copyAdministratorRight(), InstallPlatform::noReference);
    EXPECT_EQ (platform.executeWithPrivileges (script, {}, nullptr), InstallPlatform::noReference);

    EXPECT_EQ (platform.createAuthorization(), InstallPlatform::success);

    // Getting the right and running the script directly are tested only as root.
    if (geteuid() == 0)
    {
        EXPECT_EQ (platform.copyAdministratorRight(), InstallPlatform::success);
        EXPECT_EQ (platform.executeWithPrivileges (script, withDigest (script, { "as root" }), nullptr), InstallPlatform::success);
        EXPECT_EQ (waitForFile (work / "arguments.txt"), "[as root]\n[]\n[]\n");
        // A missing script still fails to launch after the right was granted.
        EXPECT_EQ (platform.executeWithPrivileges (work / "missing.sh", withDigest (script, {}), nullptr), InstallPlatform::launchFailed);
    }

    platform.freeAuthorization();
    // After freeAuthorization the platform is back to having no reference.
    EXPECT_EQ (platform.executeWithPrivileges (script, {}, nullptr), InstallPlatform::noReference);
}

TEST (LinuxInstallPlatform, StartedByRootForAUserItWorksForThatUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";

    const auto* nobody = getpwnam ("nobody");
    ASSERT_NE (nobody, nullptr);
    const auto nobodyId = nobody->pw_uid;
    const juce::String nobodyHome (nobody->pw_dir);

    // In a child of its own: the identity change is for the rest of a process's life.
    int report[2];
    ASSERT_EQ (pipe (report), 0);
    const auto child = fork();

    if (child == 0)
    {
        // The child poses as a process that root started through sudo for the user "nobody", with
        // root's home in HOME.
        setenv ("SUDO_UID", juce::String ((int) nobodyId).toRawUTF8(), 1);
        setenv ("HOME", "/root", 1);
        LinuxInstallPlatform::actForInvokingUser();

        // The platform is made after the identity change, so it reads the changed identity.
        LinuxInstallPlatform platform;
        const auto text = juce::String ((int) getuid()) + " " + juce::String ((int) geteuid()) + " "
                          + juce::String (getenv ("HOME")) + " " + platform.getUserName() + " "
                          + platform.getDefaultFolders().standaloneFolder;
        // The child reports real and effective ids, HOME, the user name and the standalone folder
        // on one space-separated line, then leaves with _exit so that the parent's test machinery
        // does not run in the child.
        [[maybe_unused]] const auto written = write (report[1], text.toRawUTF8(), text.getNumBytesAsUTF8());
        _exit (0);
    }

    // Closing the parent's copy of the write end lets the read see end of file once the child
    // exits.
    close (report[1]);
    char buffer[1024] = {};
    // One byte is kept free so the buffer stays zero-terminated for juce::String.
    const auto count = read (report[0], buffer, sizeof (buffer) - 1);
    close (report[0]);
    int status = 0;
    waitpid (child, &status, 0);

    ASSERT_GT (count, 0);
    // The real id stays 0, while the effective id, HOME, the name and the default folders become
    // the user's.
    EXPECT_EQ (juce::String (buffer), "0 " + juce::String ((int) nobodyId) + " " + nobodyHome + " nobody " + nobodyHome + "/Applications")
        << "root stays the real user, so that the script starts without a prompt";
}

TEST (LinuxInstallPlatform, KnowsWhileTheScriptItStartedStillRuns)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "starts the script directly only as root";

    TemporaryFolder work ("tobri platform");
    const auto script = work / "installScript.sh";
    // The script loops until a stop file appears, so it is still running when first checked.
    script.replaceWithText ("while [ ! -e '" + (work / "stop").getFullPathName() + "' ]; do sleep 0.05; done\n" + removeStartersCopy,
                            false, false, "\n");

    LinuxInstallPlatform platform;
    EXPECT_FALSE (platform.isEarlierScriptRunning());
    platform.createAuthorization();
    ASSERT_EQ (platform.copyAdministratorRight(), InstallPlatform::success);
    // As root the right is granted without a prompt, and the script starts with its digest.
    ASSERT_EQ (platform.executeWithPrivileges (script, withDigest (script, {}), nullptr), InstallPlatform::success);
    platform.freeAuthorization();
    // The check still finds the script after freeAuthorization, so it does not depend on the
    // authorization being held.
    EXPECT_TRUE (platform.isEarlierScriptRunning());

    (work / "stop").create();
    bool ended = false;

    // Polls up to 200 times at 20 ms, about 4 seconds, for the script to see the stop file and
    // exit.
    for (int i = 0; i < 200 && ! ended; ++i)
    {
        juce::Thread::sleep (20);
        ended = ! platform.isEarlierScriptRunning();
    }

    EXPECT_TRUE (ended);
}
