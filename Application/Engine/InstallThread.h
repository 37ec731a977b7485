#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Platform/InstallPlatform.h"

class InstallerComponent;

/** The install job: unpacks the payload into the installer's work folder, records the user's
    choices, starts the install script with administrator rights, waits for its completion
    marker and collects every error into the page's error text. It runs on its own thread
    behind a modal progress window.
*/
class InstallThread : public juce::ThreadWithProgressWindow
{
public:
    explicit InstallThread (InstallerComponent* owner);
    ~InstallThread() override;

    void run() override;

    //==============================================================================
    /** How long a cancel, or the page's destruction, waits for the job to return. */
    static constexpr int cancelTimeoutMs = 10000;

    /** The completion marker is polled because the elevated script runs detached. */
    static constexpr int completionPollMs = 400;

    /** Replaces the system services (tests). */
    void setPlatform (std::unique_ptr<InstallPlatform> newPlatform);
    InstallPlatform& getPlatform() noexcept { return *platform; }

    /** Replaces the embedded archive (tests); the bytes must outlive the job. */
    void setPayload (const void* archiveData, size_t archiveSize) noexcept;
    const void* getPayloadData() const noexcept { return payloadData; }
    size_t getPayloadSize() const noexcept { return payloadSize; }

    /** Replaces the 400 ms poll interval of the completion wait (tests). */
    void setCompletionPollInterval (int milliseconds) noexcept { pollIntervalMs = milliseconds; }

    /** The last progress value the job reported. */
    double getLastProgress() const noexcept { return lastProgress; }

    /** The number of polls the last completion wait made. */
    int getCompletionPolls() const noexcept { return completionPolls; }

    /** The folder text with a final "/" (or an existing final backslash) kept. */
    static juce::String withTrailingSeparator (const juce::String& folder);

    /** The items (top-level names, or "data/<folder>") that the entries belong to. */
    static juce::StringArray getItemsOf (const juce::StringArray& entryNames);

private:
    void reportProgress (double newProgress);
    static void keepUnreadablePreferences (InstallerComponent& page);
    bool waitForCompletionMarker (const juce::File& marker);

    InstallerComponent* owner;
    std::unique_ptr<InstallPlatform> platform;
    const void* payloadData;
    size_t payloadSize;
    int pollIntervalMs = completionPollMs;
    std::atomic<double> lastProgress { 0.0 };
    int completionPolls = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallThread)
};
