#include "Platform/InstallPlatform.h"
#include "Shell/AppClass.h"

int main (int argc, char* argv[])
{
    // Before anything reads the home folder or opens a window.
    InstallPlatform::actForInvokingUser();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
