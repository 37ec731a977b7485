/* Stands in for polkit's pkexec in the end-to-end tests of a regular user's installation.
   Built by the test, made setuid root and mounted over /usr/bin/pkexec inside the test's own
   mount namespace only.

   It answers as the file ANSWER_FILE says ("grant", "refuse" or "dismiss", then the seconds a
   person takes to type the password), with pkexec's exit codes: 126 for a dismissed prompt, 127
   for a refused one. On a grant it runs the command as pkexec does: an absolute program path, as
   root, with a cleared environment that carries PKEXEC_UID. Every call is noted in CALLS_FILE. */
#define _GNU_SOURCE
#include <grp.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    char answer[32] = "refuse";
    int delay = 0;
    FILE* file = fopen (ANSWER_FILE, "r");

    if (file != NULL)
    {
        if (fscanf (file, "%31s %d", answer, &delay) < 1)
            strcpy (answer, "refuse");

        fclose (file);
    }

    file = fopen (CALLS_FILE, "a");

    if (file != NULL)
    {
        fprintf (file, "called by %u: %s\n", (unsigned) getuid(), answer);
        fclose (file);
    }

    for (int i = 0; i < delay * 10; ++i)
        usleep (100 * 1000);

    if (strcmp (answer, "dismiss") == 0)
        return 126;

    if (strcmp (answer, "grant") != 0 || argc < 2 || argv[1][0] != '/')
        return 127;

    char caller[64];
    snprintf (caller, sizeof (caller), "PKEXEC_UID=%u", (unsigned) getuid());
    char* environment[] = { caller, "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "USER=root",
                            "LOGNAME=root", "SHELL=/bin/bash", NULL };
    const gid_t rootGroup = 0;

    if (setresgid (0, 0, 0) != 0 || setgroups (1, &rootGroup) != 0 || setresuid (0, 0, 0) != 0)
        return 127;

    execve (argv[1], argv + 1, environment);
    return 127;
}
