#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>

/** Reads a ZIP archive that lies in memory, in place, and unpacks it with every file verified.

    The framework's ZIP reader checks neither CRC-32 nor write errors, so a damaged payload or a
    full disk would unpack "successfully". This reader inflates straight from the archive's bytes
    (nothing is copied first), writes in large pieces and checks each file's size and CRC-32
    against the central directory.
*/
class PayloadArchive
{
public:
    //==============================================================================
    struct Entry
    {
        juce::String name; // as stored, "/"-separated; folders end in "/"
        int method = 0;    // 0 stored, 8 deflated
        juce::uint32 crc32 = 0;
        juce::uint64 compressedSize = 0;
        juce::uint64 uncompressedSize = 0;
        juce::uint64 localHeaderOffset = 0;
        juce::uint32 externalAttributes = 0;
        juce::uint16 versionMadeBy = 0;
        juce::Time modificationTime;

        bool isFolder() const noexcept { return name.endsWithChar ('/'); }

        /** Made on Unix, with the file type and mode in the high 16 bits of the attributes. */
        bool hasUnixMode() const noexcept { return (versionMadeBy >> 8) == 3 && getUnixMode() != 0; }
        juce::uint32 getUnixMode() const noexcept { return externalAttributes >> 16; }

        /** A symbolic link, whose bytes are its target (Info-ZIP's zip -y). */
        bool isSymbolicLink() const noexcept { return hasUnixMode() && (getUnixMode() & 0170000) == 0120000; }
    };

    /** SHA-256 (lower-case hex) of files' bytes, by entry name. */
    using FileDigests = std::map<juce::String, juce::String>;

    //==============================================================================
    /** Parses the central directory; the bytes must outlive this object. */
    PayloadArchive (const void* archiveData, size_t archiveSize);

    /** Whether the central directory was read; getOpenResult says why not. */
    bool isValid() const noexcept { return openResult.wasOk(); }
    juce::Result getOpenResult() const { return openResult; }

    const juce::Array<Entry>& getEntries() const noexcept { return entries; }

    /** Unpacks every entry below the folder, replacing files that exist. Goes on after a bad
        entry and reports the first failure; the names of all that failed go to the list.

        Links are made as links, and files and folders get their Unix modes (without setuid,
        setgid or sticky bits). A link that would lead out of the folder is refused, and no
        entry is ever written through a link.
    */
    juce::Result extractTo (const juce::File& folder, juce::StringArray* failedEntries = nullptr) const;

    /** The same, and takes the SHA-256 of every file it writes, but those of the skipped items,
        from the bytes as they come out of the archive: no second pass over the archive.
    */
    juce::Result extractTo (const juce::File& folder,
                            juce::StringArray* failedEntries,
                            FileDigests& digests,
                            const juce::StringArray& skippedItems) const;

    /** How to unpack, and what came of it. */
    struct Unpacking
    {
        /** Items whose files get no digest; "*" for all of them. */
        juce::StringArray undigestedItems { "*" };

        /** Asked every few milliseconds on the calling thread with the bytes written so far and
            in all; false cancels. A cancelled unpacking leaves no file that is not complete.
        */
        std::function<bool (juce::uint64 done, juce::uint64 total)> shouldContinue;

        /** The archive lies in a read-only mapping of a file (the executable's own image): what
            has been unpacked is dropped from memory, so that gigabytes do not stay resident.
        */
        bool releaseArchivePages = false;

        /** Worker threads; 0 for one per core. */
        int numThreads = 0;

        juce::StringArray failedEntries;
        FileDigests digests;
        bool cancelled = false;
    };

    /** Unpacks every entry below the folder: folders first, then the files on every core,
        largest first, then the links, then the folders' modes.
    */
    juce::Result extractTo (const juce::File& folder, Unpacking& unpacking) const;

    /** Inflates one entry into memory and verifies it. */
    juce::Result readEntry (const Entry& entry, juce::MemoryBlock& destination) const;

    /** The SHA-256 of each top-level item but the skipped ones, as "name=digest" in lower-case
        hex: a file's is that of its bytes; a folder's is that of one line a member, "d path",
        "f path digest" or "l path target", in byte order of "path<tab>kind" (parents that the
        archive does not list count as members too). The install script checks root's copies
        against these.
    */
    juce::StringArray computeItemDigests (const juce::StringArray& skippedItems, const FileDigests* known = nullptr) const;

    /** SHA-256 in lower-case hex. */
    static juce::String computeSha256 (const void* data, size_t size);

    /** The CRC-32 that ZIP uses. */
    static juce::uint32 computeCrc32 (const void* data, size_t size, juce::uint32 crc = 0) noexcept;

private:
    juce::Result parseCentralDirectory();
    juce::Result getEntryData (const Entry& entry, const juce::uint8*& data) const;
    struct Worker;

    juce::Result writeFile (const Entry& entry, const juce::File& target, Worker& worker, juce::String* digest,
                            const std::atomic<bool>& stop, std::atomic<juce::uint64>& done) const;
    juce::Result inflateWhole (const Entry& entry, Worker& worker, const std::function<bool (const char*, size_t)>& write) const;
    juce::Result extractLink (const Entry& entry, const juce::File& target) const;

    /** Feeds the entry's bytes to the callback in pieces; fails on damage or a short entry. */
    template <typename Callback>
    juce::Result decode (const Entry& entry, juce::HeapBlock<char>& buffer, size_t bufferSize, Callback&& callback,
                         bool releaseInput = false) const;

    const juce::uint8* data;
    size_t size;
    juce::Array<Entry> entries;
    juce::Result openResult { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PayloadArchive)
};
