/*
 * Supplies the Linux implementation for both the platform object and the process's switch to the
 * invoking user.
 */
#include "InstallPlatform.h"

#include "LinuxInstallPlatform.h"

std::unique_ptr<InstallPlatform> InstallPlatform::createForThisSystem()
{
    return std::make_unique<LinuxInstallPlatform>();
}

void InstallPlatform::actForInvokingUser()
{
    LinuxInstallPlatform::actForInvokingUser();
}
