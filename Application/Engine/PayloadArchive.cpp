/*
 * Reads a ZIP archive held in memory and unpacks it into a folder, refusing any entry that would
 * land outside that folder or be written through a symbolic link. The constructor parses the
 * central directory once into the entry list. extractTo then makes folders on the calling thread,
 * writes files on a pool of threads while the calling thread reports progress and passes a cancel
 * on, makes links after all files, and sets folder modes last. Every written file is checked
 * against its CRC-32 and can be hashed with SHA-256 as it is written. computeItemDigests turns
 * those file digests, or a fresh decode of the archive, into one digest per top-level item.
 * Deflated entries are inflated whole by libdeflate or in pieces by zlib, and the archive's pages
 * are read ahead and can be released as they are consumed.
 */
#include "PayloadArchive.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Signatures and fixed record sizes of the ZIP format. The end record is 22 bytes plus a
    // comment of up to 65,535 bytes, which bounds how far back the search for it goes.
    constexpr juce::uint32 endOfCentralDirectorySignature = 0x06054b50;
    constexpr juce::uint32 centralHeaderSignature = 0x02014b50;
    constexpr juce::uint32 localHeaderSignature = 0x04034b50;
    constexpr size_t endOfCentralDirectorySize = 22;
    constexpr size_t centralHeaderSize = 46;
    constexpr size_t localHeaderSize = 30;
    constexpr size_t maxCommentSize = 0xffff;
    // Extra-field tags looked for in each central header: the extended timestamp, and the zip64
    // field that holds sizes and offsets too large for 32 bits.
    constexpr juce::uint16 extendedTimestampTag = 0x5455;
    constexpr juce::uint16 zip64ExtraTag = 0x0001;
    // The zip64 end record and its locator, used once the entry count or an offset no longer fits
    // the 16- or 32-bit fields of the plain end record.
    constexpr juce::uint32 zip64EndSignature = 0x06064b50;
    constexpr juce::uint32 zip64LocatorSignature = 0x07064b50;
    constexpr size_t zip64LocatorSize = 20;
    constexpr size_t zip64EndSize = 56;

    // Large enough that a file costs a handful of writes, small enough that what inflate writes
    // is still in the cache when the CRC and the write read it.
    constexpr size_t writeBufferSize = 1 << 18;

    // Deflated files up to this size are inflated whole (libdeflate is about twice as fast as
    // zlib's streaming); larger ones stream through zlib, so that memory stays flat.
    constexpr juce::uint64 wholeBufferLimit = 16 << 20;

    // How often the calling thread wakes, in milliseconds, to report progress and check for a
    // cancel while the workers write.
    constexpr int progressIntervalMs = 10;

    // How much of the archive is read before its pages are released (see Unpacking).
    constexpr size_t releaseStep = 4 << 20;

    // Read-ahead keeps up to two steps (16 MB) of an entry's compressed bytes requested. A new
    // request is made once less than one step is left ahead of what has been consumed.
    constexpr size_t prefetchStep = 8 << 20;

    // Both ends are rounded down to a page boundary, so the advice covers whole pages. With
    // 4096-byte pages, from 0x1010 and to 0x3020 advise 0x1000 up to 0x3000, two pages. When both
    // ends round to the same page, nothing is advised. The page size is read once, on the first
    // call.
    void adviseArchivePages (const juce::uint8* from, const juce::uint8* to, int advice)
    {
        static const auto pageSize = (size_t) sysconf (_SC_PAGESIZE);
        const auto first = (size_t) from & ~(pageSize - 1);
        const auto last = (size_t) to & ~(pageSize - 1);

        if (last > first)
            madvise (reinterpret_cast<void*> (first), last - first, advice);
    }

    /** Drops the whole pages of the range from this process's memory. Only for a read-only
        mapping of a file: the pages come back from the file when they are read again.
    */
    void releaseArchivePages (const juce::uint8* from, const juce::uint8* to)
    {
        adviseArchivePages (from, to, MADV_DONTNEED);
    }

    // ZIP fields are little-endian whatever the host's byte order.
    juce::uint16 read16 (const juce::uint8* p) noexcept { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint32 read32 (const juce::uint8* p) noexcept { return juce::ByteOrder::littleEndianInt (p); }
    juce::uint64 read64 (const juce::uint8* p) noexcept { return juce::ByteOrder::littleEndianInt64 (p); }

    // The DOS date packs the year since 1980 in bits 9–15, the month 1–12 in bits 5–8 and the day
    // in bits 0–4. The time packs the hours in bits 11–15, the minutes in bits 5–10 and halved
    // seconds in bits 0–4, so only even seconds can be stored. juce::Time counts months from zero,
    // hence the -1; the final true makes the value local time.
    juce::Time fromDosTime (juce::uint16 time, juce::uint16 date)
    {
        return juce::Time (1980 + (date >> 9), ((date >> 5) & 15) - 1, date & 31,
                           time >> 11, (time >> 5) & 63, (time & 31) * 2, 0, true);
    }

    // A link entry larger than this is taken as damage before its bytes are read.
    constexpr size_t maxLinkTargetLength = 4096;

    /** The link's target, taken from where the link lies (folders below the target folder),
        stays inside the target folder.
    */
    bool staysInside (const juce::String& linkName, const juce::String& linkTarget)
    {
        // Empty targets, absolute targets and targets with an embedded NUL are refused before the
        // path is walked.
        if (linkTarget.isEmpty() || linkTarget.startsWithChar ('/') || linkTarget.containsChar (0))
            return false;

        // folders starts as the link's own parent path, and each ".." pops one level. Running out
        // of levels means leaving the target folder. For the link "a/b/l", the target "../../x"
        // pops to the top and passes, while "../../../x" fails at its third "..".
        auto folders = juce::StringArray::fromTokens (linkName, "/", {});
        folders.removeEmptyStrings();
        folders.remove (folders.size() - 1);

        for (auto& part : juce::StringArray::fromTokens (linkTarget, "/", {}))
        {
            if (part == "..")
            {
                if (folders.isEmpty())
                    return false;

                folders.remove (folders.size() - 1);
            }
            else if (part.isNotEmpty() && part != ".")
            {
                folders.add (part);
            }
        }

        return true;
    }

    // lstat does not follow the last component, so this reports the link itself, even one whose
    // target does not exist, where a stat-based check would follow it.
    bool isLink (const juce::File& file)
    {
        struct stat info = {};
        return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    }

    /** Some folder on the entry's way below the target folder is a link: writing would follow it. */
    bool passesThroughLink (const juce::File& folder, const juce::String& name)
    {
        // Only the intermediate folders are tested, not the last component. For "a/b/c.txt" it
        // checks folder/a and then folder/a/b; callers test the final target themselves where it
        // matters.
        auto parts = juce::StringArray::fromTokens (name, "/", {});
        parts.removeEmptyStrings();
        auto path = folder;

        for (int i = 0; i < parts.size() - 1; ++i)
        {
            path = path.getChildFile (parts[i]);

            if (isLink (path))
                return true;
        }

        return false;
    }

    /** Names that would land outside the target folder are refused. */
    bool isSafeName (const juce::String& name)
    {
        // Absolute names, backslashes, NULs and any ".." component are refused. Empty and "."
        // components are not refused here.
        if (name.isEmpty() || name.startsWithChar ('/') || name.containsChar ('\\') || name.containsChar (0))
            return false;

        for (auto& part : juce::StringArray::fromTokens (name, "/", {}))
            if (part == "..")
                return false;

        return true;
    }

    /** Incremental SHA-256. */
    class Sha256
    {
    public:
        // Any failure in allocating, starting or feeding the context latches ok to false, so
        // finish returns empty instead of a digest of partial input. Callers treat an empty digest
        // as damage.
        Sha256() : context (EVP_MD_CTX_new(), &EVP_MD_CTX_free)
        {
            ok = context != nullptr && EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) == 1;
        }

        void update (const void* bytes, size_t count)
        {
            ok = ok && EVP_DigestUpdate (context.get(), bytes, count) == 1;
        }

        /** Lower-case hex; empty when the digest could not be made. */
        juce::String finish()
        {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;

            if (! ok || EVP_DigestFinal_ex (context.get(), digest, &length) != 1)
                return {};

            // A group size of 0 gives one unbroken hex string: 64 characters for SHA-256.
            return juce::String::toHexString (digest, (int) length, 0);
        }

    private:
        std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context;
        bool ok = false;
    };
} // namespace

//==============================================================================
PayloadArchive::PayloadArchive (const void* archiveData, size_t archiveSize)
    : data (static_cast<const juce::uint8*> (archiveData)),
      size (archiveSize)
{
    // A failed parse leaves no entries. extractTo and computeItemDigests check openResult and
    // return before touching the folder.
    openResult = parseCentralDirectory();

    if (openResult.failed())
        entries.clear();
}

juce::Result PayloadArchive::parseCentralDirectory()
{
    if (data == nullptr || size < endOfCentralDirectorySize)
        return juce::Result::fail ("The archive is too short");

    // The end record is the last 22 bytes unless the archive carries a comment.
    const juce::uint8* end = nullptr;
    // The search window runs from the last position where a 22-byte record fits, back by at most
    // 65,535 comment bytes. For a 100-byte archive that is positions 78 down to 0; for 100,000
    // bytes it is 99,978 down to 34,443.
    const auto lowest = size > endOfCentralDirectorySize + maxCommentSize ? size - endOfCentralDirectorySize - maxCommentSize : 0;

    // The scan goes backward, so the record nearest the end wins. A match also needs its comment
    // length, at offset 20, to reach exactly the end of the archive; this rejects signature bytes
    // that happen to lie inside a comment or inside file data. The pos-- > lowest form still
    // visits lowest, including 0, without the unsigned index wrapping.
    for (auto pos = size - endOfCentralDirectorySize + 1; pos-- > lowest;)
    {
        if (read32 (data + pos) == endOfCentralDirectorySignature
            && pos + endOfCentralDirectorySize + read16 (data + pos + 20) == size)
        {
            end = data + pos;
            break;
        }
    }

    if (end == nullptr)
        return juce::Result::fail ("The archive has no end-of-central-directory record");

    juce::uint64 numEntries = read16 (end + 10);
    juce::uint64 directorySize = read32 (end + 12);
    juce::uint64 directoryOffset = read32 (end + 16);
    // The directory must end before the end record, or before the zip64 end record when there is
    // one.
    auto directoryLimit = (size_t) (end - data);

    // Past 65,535 entries or 4 GB the counts and offsets are in the zip64 end record, which a
    // locator right before the end record points at.
    const auto endPos = (size_t) (end - data);

    // The 20-byte locator sits directly before the end record and holds the offset of the zip64
    // end record at +8.
    if (endPos >= zip64LocatorSize && read32 (end - zip64LocatorSize) == zip64LocatorSignature)
    {
        const auto zip64EndOffset = read64 (end - zip64LocatorSize + 8);

        // The zip64 end record must lie wholly before the locator and carry its signature.
        if (zip64EndOffset + zip64EndSize > endPos - zip64LocatorSize || read32 (data + zip64EndOffset) != zip64EndSignature)
            return juce::Result::fail ("The archive's zip64 end record is damaged");

        const auto* end64 = data + zip64EndOffset;
        numEntries = read64 (end64 + 32);
        directorySize = read64 (end64 + 40);
        directoryOffset = read64 (end64 + 48);
        directoryLimit = (size_t) zip64EndOffset;
    }

    // The size is compared with the room left, not added to the offset. For offset 100, size 50
    // and limit 140, 50 exceeds the 40 bytes left, so the archive is refused.
    if (directoryOffset > directoryLimit || directorySize > directoryLimit - directoryOffset)
        return juce::Result::fail ("The archive's central directory lies outside it");

    // Each entry takes at least one header: a count beyond that is damage, not a reason to reserve.
    if (numEntries > directorySize / centralHeaderSize)
        return juce::Result::fail ("The archive's central directory is damaged");

    auto pos = (size_t) directoryOffset;
    const auto directoryEnd = (size_t) (directoryOffset + directorySize);

    // Each fixed header, and then its name, extra field and comment, must fit before directoryEnd,
    // so no read of this loop passes the directory.
    for (juce::uint64 i = 0; i < numEntries; ++i)
    {
        if (pos + centralHeaderSize > directoryEnd || read32 (data + pos) != centralHeaderSignature)
            return juce::Result::fail ("The archive's central directory is damaged");

        const auto* header = data + pos;
        const auto nameLength = (size_t) read16 (header + 28);
        const auto extraLength = (size_t) read16 (header + 30);
        const auto commentLength = (size_t) read16 (header + 32);

        if (pos + centralHeaderSize + nameLength + extraLength + commentLength > directoryEnd)
            return juce::Result::fail ("The archive's central directory is damaged");

        Entry entry;
        entry.name = juce::String::fromUTF8 (reinterpret_cast<const char*> (header + centralHeaderSize), (int) nameLength);
        entry.method = read16 (header + 10);
        entry.crc32 = read32 (header + 16);
        entry.compressedSize = read32 (header + 20);
        entry.uncompressedSize = read32 (header + 24);
        entry.externalAttributes = read32 (header + 38);
        entry.versionMadeBy = read16 (header + 4);
        entry.localHeaderOffset = read32 (header + 42);
        entry.modificationTime = fromDosTime (read16 (header + 12), read16 (header + 14));

        // Bit 0 of the general-purpose flags marks an encrypted entry.
        if ((read16 (header + 8) & 1) != 0)
            return juce::Result::fail ("Encrypted entries are not supported: " + entry.name);

        // The extended timestamp holds the exact modification time, in UTC; the zip64 field the
        // sizes and the offset that do not fit in 32 bits, in this order, only those that do not.
        const auto* extra = header + centralHeaderSize + nameLength;
        bool zip64Complete = true;

        // The extra field is a run of tag, length and data records. A record whose length runs
        // past the field ends the walk without failing the entry.
        for (size_t e = 0; e + 4 <= extraLength;)
        {
            const auto tag = read16 (extra + e);
            const auto length = (size_t) read16 (extra + e + 2);

            if (e + 4 + length > extraLength)
                break;

            // When bit 0 of the flag byte is set, a 32-bit Unix time in seconds follows at +5. It
            // is scaled to milliseconds and replaces the DOS time.
            if (tag == extendedTimestampTag && length >= 5 && (extra[e + 4] & 1) != 0)
                entry.modificationTime = juce::Time ((juce::int64) read32 (extra + e + 5) * 1000);

            if (tag == zip64ExtraTag)
            {
                size_t field = 0;

                // Only fields saturated at 0xffffffff take a 64-bit value, read in the fixed order
                // uncompressed size, compressed size, offset. If only the offset is saturated, it
                // takes the field's first 8 bytes. A saturated field without its 8 bytes marks the
                // entry damaged.
                for (auto* value : { &entry.uncompressedSize, &entry.compressedSize, &entry.localHeaderOffset })
                {
                    if (*value != 0xffffffff)
                        continue;

                    if (field + 8 > length)
                    {
                        zip64Complete = false;
                        break;
                    }

                    *value = read64 (extra + e + 4 + field);
                    field += 8;
                }
            }

            e += 4 + length;
        }

        if (! zip64Complete)
            return juce::Result::fail ("The archive's zip64 fields are damaged: " + entry.name);

        entries.add (entry);
        pos += centralHeaderSize + nameLength + extraLength + commentLength;
    }

    return juce::Result::ok();
}

// The local header's own name and extra lengths, at +26 and +28, decide where the data starts,
// because they need not match the central header's. The entry's whole compressed size must then
// fit inside the archive.
juce::Result PayloadArchive::getEntryData (const Entry& entry, const juce::uint8*& entryData) const
{
    const auto offset = (size_t) entry.localHeaderOffset;

    if (offset + localHeaderSize > size || read32 (data + offset) != localHeaderSignature)
        return juce::Result::fail ("The archive's entry is damaged: " + entry.name);

    const auto start = offset + localHeaderSize + read16 (data + offset + 26) + read16 (data + offset + 28);

    if (start > size || entry.compressedSize > size - start)
        return juce::Result::fail ("The archive's entry is cut short: " + entry.name);

    entryData = data + start;
    return juce::Result::ok();
}

// Passes an entry's uncompressed bytes to callback in pieces of at most bufferSize. It keeps a
// running CRC-32 and byte count and checks both against the central directory at the end. Stored
// entries (method 0) go to callback straight from the archive; deflated entries (method 8) are
// inflated by zlib into buffer. A callback that returns false ends the decode with a write
// failure. With releaseInput set, consumed archive pages are dropped along the way.
template <typename Callback>
juce::Result PayloadArchive::decode (const Entry& entry, juce::HeapBlock<char>& buffer, size_t bufferSize, Callback&& callback,
                                     bool releaseInput) const
{
    const juce::uint8* input = nullptr;
    auto result = getEntryData (entry, input);

    if (result.failed())
        return result;

    // The archive is read ahead of the work, in large steps: a page fault at a time would read a
    // file that is not in memory (a program image of gigabytes) in small pieces.
    auto prefetched = input;
    // The first call advises the first 16 MB. When consumption reaches 9 MB, only 7 MB remain
    // ahead, which is under one step, so 16 to 32 MB is advised next.
    const auto prefetchUpTo = [&prefetched, end = input + entry.compressedSize] (const juce::uint8* consumed)
    {
        if (prefetched < end && (size_t) (prefetched - consumed) < prefetchStep)
        {
            const auto next = juce::jmin (end, prefetched + 2 * prefetchStep);
            adviseArchivePages (prefetched, next, MADV_WILLNEED);
            prefetched = next;
        }
    };

    prefetchUpTo (input);

    // What has been read of a large entry leaves memory as the work goes on.
    auto released = input;
    // Pages are released in runs of at least 4 MB, and only when the caller asked for it.
    const auto releaseUpTo = [&released, releaseInput] (const juce::uint8* consumed)
    {
        if (releaseInput && (size_t) (consumed - released) >= releaseStep)
        {
            releaseArchivePages (released, consumed);
            released = consumed;
        }
    };

    juce::uint32 crc = 0;
    juce::uint64 produced = 0;
    const auto damaged = juce::Result::fail ("The archive's entry is damaged: " + entry.name);

    if (entry.method == 0)
    {
        // A stored entry is a plain copy, so both of its sizes must agree.
        if (entry.compressedSize != entry.uncompressedSize)
            return damaged;

        for (juce::uint64 done = 0; done < entry.uncompressedSize;)
        {
            const auto piece = (size_t) juce::jmin ((juce::uint64) bufferSize, entry.uncompressedSize - done);
            crc = computeCrc32 (input + done, piece, crc);

            if (! callback (reinterpret_cast<const char*> (input + done), piece))
                return juce::Result::fail ("Could not write " + entry.name);

            done += piece;
            prefetchUpTo (input + done);
            releaseUpTo (input + done);
        }

        produced = entry.uncompressedSize;
    }
    else if (entry.method == 8)
    {
        z_stream stream {};

        // Negative window bits select raw deflate with no zlib header, which is how ZIP stores it.
        if (inflateInit2 (&stream, -MAX_WBITS) != Z_OK)
            return juce::Result::fail ("Could not start decompressing " + entry.name);

        stream.next_in = const_cast<Bytef*> (input);
        auto remainingInput = entry.compressedSize;
        int status = Z_OK;

        while (status != Z_STREAM_END)
        {
            if (stream.avail_in == 0)
            {
                // avail_in is a 32-bit count, so the compressed bytes are handed over at most 1
                // GiB at a time. next_in carries on from where inflate stopped.
                const auto piece = (uInt) juce::jmin ((juce::uint64) 0x40000000, remainingInput);
                stream.avail_in = piece;
                remainingInput -= piece;
            }

            stream.next_out = reinterpret_cast<Bytef*> (buffer.get());
            stream.avail_out = (uInt) bufferSize;
            status = inflate (&stream, Z_NO_FLUSH);

            const auto piece = bufferSize - stream.avail_out;

            // Damage means one of three things: a zlib error; Z_OK with no output and no input
            // left, a truncated stream that would otherwise loop forever; or output beyond the
            // declared size, caught before the extra bytes reach callback.
            if ((status != Z_OK && status != Z_STREAM_END)
                || (status == Z_OK && piece == 0 && stream.avail_in == 0 && remainingInput == 0)
                || produced + piece > entry.uncompressedSize)
            {
                inflateEnd (&stream);
                return damaged;
            }

            crc = computeCrc32 (buffer.get(), piece, crc);
            produced += piece;
            prefetchUpTo (stream.next_in);
            releaseUpTo (stream.next_in);

            // Empty pieces are not passed on, so callback only sees real data.
            if (piece > 0 && ! callback (buffer.get(), piece))
            {
                inflateEnd (&stream);
                return juce::Result::fail ("Could not write " + entry.name);
            }
        }

        inflateEnd (&stream);
    }
    else
    {
        return juce::Result::fail ("Unsupported compression method in " + entry.name);
    }

    // Releases what is left of the entry's compressed bytes, which the 4 MB steps did not reach.
    if (releaseInput)
        releaseArchivePages (released, input + entry.compressedSize);

    // For stored entries produced is set to the declared size, so there the CRC alone catches
    // damage.
    if (produced != entry.uncompressedSize || crc != entry.crc32)
        return damaged;

    return juce::Result::ok();
}

// Decodes the whole entry into memory. It is used for link targets, whose size callers bound
// first.
juce::Result PayloadArchive::readEntry (const Entry& entry, juce::MemoryBlock& destination) const
{
    destination.reset();
    juce::HeapBlock<char> buffer (writeBufferSize);

    auto append = [&destination] (const char* bytes, size_t count)
    {
        destination.append (bytes, count);
        return true;
    };

    return decode (entry, buffer, writeBufferSize, append);
}

//==============================================================================
/** What one unpacking thread keeps between files. */
struct PayloadArchive::Worker
{
    // Each thread has its own decompressor and buffers, so no decoding state is shared.
    // wholeBuffer is reused and grows to the largest entry inflated whole. If the decompressor
    // cannot be allocated, inflateWhole reports the entry as damaged.
    Worker() : decompressor (libdeflate_alloc_decompressor(), &libdeflate_free_decompressor) {}

    std::unique_ptr<libdeflate_decompressor, decltype (&libdeflate_free_decompressor)> decompressor;
    juce::HeapBlock<char> streamBuffer { writeBufferSize };
    std::vector<char> wholeBuffer;
    bool releaseInput = false;
};

juce::Result PayloadArchive::inflateWhole (const Entry& entry, Worker& worker, const std::function<bool (const char*, size_t)>& write) const
{
    const juce::uint8* input = nullptr;
    auto result = getEntryData (entry, input);

    if (result.failed())
        return result;

    // At least one byte is kept, so data() is usable even for an empty entry.
    const auto length = (size_t) entry.uncompressedSize;
    worker.wholeBuffer.resize (juce::jmax ((size_t) 1, length));
    size_t produced = 0;

    // The whole compressed range is advised at once, because libdeflate reads it in a single call.
    adviseArchivePages (input, input + entry.compressedSize, MADV_WILLNEED);

    // libdeflate writes into a buffer of exactly the declared size, and the count it reports must
    // match that size.
    const auto decompressed = worker.decompressor != nullptr
                              && libdeflate_deflate_decompress (worker.decompressor.get(), input, (size_t) entry.compressedSize,
                                                                worker.wholeBuffer.data(), length, &produced)
                                     == LIBDEFLATE_SUCCESS;

    if (worker.releaseInput)
        releaseArchivePages (input, input + entry.compressedSize);

    if (! decompressed || produced != length || computeCrc32 (worker.wholeBuffer.data(), length) != entry.crc32)
        return juce::Result::fail ("The archive's entry is damaged: " + entry.name);

    // The output goes out in 256 KB pieces, so the callback's cancel check and the shared byte
    // count advance during a large file.
    for (size_t done = 0; done < length; done += writeBufferSize)
        if (! write (worker.wholeBuffer.data() + done, juce::jmin (writeBufferSize, length - done)))
            return juce::Result::fail ("Could not write " + entry.name);

    return juce::Result::ok();
}

juce::Result PayloadArchive::writeFile (const Entry& entry, const juce::File& target, Worker& worker, juce::String* digest,
                                        const std::atomic<bool>& stop, std::atomic<juce::uint64>& done) const
{
    const auto path = target.getFullPathName();

    // Replace, never append to, what is there, and never write through a link left there.
    if ((target.exists() || isLink (target)) && ! target.deleteFile())
        return juce::Result::fail ("Could not replace " + path);

    // O_EXCL with O_NOFOLLOW makes the open fail if anything, a link included, appeared at the
    // path after the delete, so the file is always newly made. It stays 0600 until fchmod gives it
    // the entry's mode.
    const auto fd = open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
        return juce::Result::fail ("Could not open " + path + ": " + juce::String (std::strerror (errno)));

    Sha256 sha;
    int writeError = 0;

    // (No fsync: one per file would double the time of the whole unpacking; write errors still
    // surface, and close reports what the write-back found.)
    const auto write = [&] (const char* bytes, size_t count)
    {
        // The stop flag is checked once per piece, so a cancel interrupts even a large file.
        if (stop)
            return false;

        if (digest != nullptr)
            sha.update (bytes, count);

        while (count > 0)
        {
            // Short writes continue from where they stopped and EINTR is retried. done counts
            // bytes actually written and is shared by all workers for the progress report.
            const auto written = ::write (fd, bytes, count);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                writeError = errno;
                return false;
            }

            bytes += written;
            count -= (size_t) written;
            done += (juce::uint64) written;
        }

        return true;
    };

    // Deflated entries of up to 16 MB are inflated whole by libdeflate. Larger deflated entries
    // and all stored ones stream through decode.
    auto result = (entry.method == 8 && entry.uncompressedSize <= wholeBufferLimit)
                      ? inflateWhole (entry, worker, write)
                      : decode (entry, worker.streamBuffer, writeBufferSize, write, worker.releaseInput);

    // The callback can only return false, which the decoders report as a bare "Could not write".
    // The saved errno gives the real reason.
    if (writeError != 0)
        result = juce::Result::fail ("Could not write " + path + ": " + juce::String (std::strerror (writeError)));

    if (result.wasOk())
    {
        // The access time is left alone and the modification time is set from the entry, in whole
        // seconds. A failure here does not fail the file.
        const timespec times[2] = { { 0, UTIME_OMIT }, { (time_t) (entry.modificationTime.toMilliseconds() / 1000), 0 } };
        futimens (fd, times);

        // Only the permission bits 0777 are applied; any higher mode bits of the entry are
        // dropped.
        if (entry.hasUnixMode() && fchmod (fd, (mode_t) (entry.getUnixMode() & 0777)) != 0)
            result = juce::Result::fail ("Could not set the mode of " + path);
    }

    if (close (fd) != 0 && result.wasOk())
        result = juce::Result::fail ("Could not write " + path + ": " + juce::String (std::strerror (errno)));

    // On failure or cancel the file is removed after it is closed. Once stop is set, the cancel
    // message is returned even if this file's own result was ok.
    if (result.failed() || stop)
    {
        // Leave no half-written file that could pass for a good one.
        unlink (path.toRawUTF8());
        return stop ? juce::Result::fail ("Unpacking was cancelled") : result;
    }

    if (digest != nullptr)
        *digest = sha.finish();

    return result;
}

// Makes a symbolic link whose target text is the entry's content, after checking that the target
// stays inside the unpacking folder.
juce::Result PayloadArchive::extractLink (const Entry& entry, const juce::File& target) const
{
    if (entry.uncompressedSize > maxLinkTargetLength)
        return juce::Result::fail ("The archive's entry is damaged: " + entry.name);

    juce::MemoryBlock bytes;
    auto result = readEntry (entry, bytes);

    if (result.failed())
        return result;

    const auto linkTarget = bytes.toString();

    // The target text must convert back to exactly the entry's byte count, and walking it from the
    // link's folder must stay inside the target folder.
    if ((size_t) linkTarget.getNumBytesAsUTF8() != bytes.getSize() || ! staysInside (entry.name, linkTarget))
        return juce::Result::fail ("The archive holds a link that leads out of " + target.getParentDirectory().getFullPathName()
                                   + ": " + entry.name);

    result = target.getParentDirectory().createDirectory();

    if (result.failed())
        return result;

    // Anything already at the path, a link included, is removed so that symlink can make the new
    // one.
    if ((target.exists() || isLink (target)) && ! target.deleteRecursively())
        return juce::Result::fail ("Could not replace " + target.getFullPathName());

    if (symlink (linkTarget.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("Could not make the link " + target.getFullPathName());

    return juce::Result::ok();
}

// Convenience form that collects only the names of failed entries.
juce::Result PayloadArchive::extractTo (const juce::File& folder, juce::StringArray* failedEntries) const
{
    Unpacking unpacking;
    const auto result = extractTo (folder, unpacking);

    if (failedEntries != nullptr)
        failedEntries->addArray (unpacking.failedEntries);

    return result;
}

// Passes skippedItems on as the items to leave undigested. std::map::insert keeps any digest the
// caller's map already holds under the same name.
juce::Result PayloadArchive::extractTo (const juce::File& folder,
                                        juce::StringArray* failedEntries,
                                        FileDigests& digests,
                                        const juce::StringArray& skippedItems) const
{
    Unpacking unpacking;
    unpacking.undigestedItems = skippedItems;
    const auto result = extractTo (folder, unpacking);

    if (failedEntries != nullptr)
        failedEntries->addArray (unpacking.failedEntries);

    digests.insert (unpacking.digests.begin(), unpacking.digests.end());
    return result;
}

// Serial pass, then parallel file writing, then links, then folder modes. A cancel ends the run
// after the parallel part and sets unpacking.cancelled.
juce::Result PayloadArchive::extractTo (const juce::File& folder, Unpacking& unpacking) const
{
    if (openResult.failed())
        return openResult;

    auto result = folder.createDirectory();

    if (result.failed())
        return result;

    const auto numEntries = (size_t) entries.size();
    // Results and digests are indexed by entry position, so each worker writes only its own slots
    // and no lock is needed.
    std::vector<juce::Result> results (numEntries, juce::Result::ok());
    std::vector<juce::String> fileDigests (numEntries);
    std::vector<size_t> files, links, folders;
    std::set<juce::String> checkedFolders; // made or looked at in this run: no link on their way
    juce::uint64 total = 0;

    // What lies below a link of the archive would be written through it, once it is made.
    std::set<juce::String> linkNames;

    for (auto& entry : entries)
        if (entry.isSymbolicLink())
            linkNames.insert (entry.name);

    // Tests every proper prefix that ends at a slash. For "a/b/c" it checks "a" and "a/b". The
    // bounds skip a leading slash and a trailing one, so a folder entry "a/" is not tested against
    // itself.
    const auto belowArchiveLink = [&linkNames] (const juce::String& name)
    {
        for (auto slash = name.indexOfChar ('/'); slash > 0 && slash < name.length() - 1; slash = name.indexOfChar (slash + 1, '/'))
            if (linkNames.count (name.substring (0, slash)) > 0)
                return true;

        return false;
    };

    // Folders first, and every file's parents: then no thread makes a folder of another's.
    for (size_t i = 0; i < numEntries; ++i)
    {
        const auto& entry = entries.getReference ((int) i);
        auto& entryResult = results[i];

        if (! isSafeName (entry.name))
        {
            entryResult = juce::Result::fail ("The archive holds an unsafe name: " + entry.name);
            continue;
        }

        if (! linkNames.empty() && belowArchiveLink (entry.name))
        {
            entryResult = juce::Result::fail ("The archive would write through a link: " + entry.name);
            continue;
        }

        const auto parentName = entry.name.trimCharactersAtEnd ("/").upToLastOccurrenceOf ("/", false, false);
        // Top-level names, and names whose parent was already made or checked in this run, skip
        // the lstat walk. A thousand files in "data/presets" walk that path once.
        const auto parentKnown = ! entry.name.trimCharactersAtEnd ("/").containsChar ('/') || checkedFolders.count (parentName) > 0;

        // A link unpacked before (or left in the folder) must never carry an entry elsewhere.
        if (! parentKnown && passesThroughLink (folder, entry.name))
        {
            entryResult = juce::Result::fail ("The archive would write through a link: " + entry.name);
            continue;
        }

        const auto target = folder.getChildFile (entry.name);

        if (entry.isSymbolicLink())
        {
            // Links wait until every file is written. Their sizes still count toward the progress
            // total.
            links.push_back (i);
            total += entry.uncompressedSize;
            continue;
        }

        if (entry.isFolder())
        {
            // A folder entry is refused if a link already sits at its path; otherwise the folder
            // is made.
            entryResult = isLink (target) ? juce::Result::fail ("The archive would write through a link: " + entry.name)
                                          : target.createDirectory();

            if (entryResult.wasOk())
            {
                // Folder entries end in "/", which is dropped for the set key so it matches parent
                // names.
                checkedFolders.insert (entry.name.dropLastCharacters (1));

                // Only folders that carry a Unix mode are kept for the final chmod pass.
                if (entry.hasUnixMode())
                    folders.push_back (i);
            }

            continue;
        }

        // Parents are made here, on one thread, so the workers only ever create files.
        entryResult = target.getParentDirectory().createDirectory();

        if (entryResult.failed())
            continue;

        if (parentName.isNotEmpty())
            checkedFolders.insert (parentName);

        files.push_back (i);
        total += entry.uncompressedSize;
    }

    // The files on every core, largest first, so that no thread is left with a big one at the end.
    std::stable_sort (files.begin(), files.end(), [this] (size_t a, size_t b)
                      { return entries.getReference ((int) a).compressedSize > entries.getReference ((int) b).compressedSize; });

    // Shared by the workers: next hands out file indices by atomic increment, stop spreads a
    // cancel, done sums bytes written, and running counts the workers still busy.
    std::atomic<size_t> next { 0 };
    std::atomic<bool> stop { false };
    std::atomic<juce::uint64> done { 0 };
    std::atomic<int> running { 0 };

    const auto work = [&]
    {
        Worker worker;
        worker.releaseInput = unpacking.releaseArchivePages;

        // Each worker takes the next index until the list ends or a cancel arrives. A failed file
        // does not stop the others.
        for (auto k = next++; k < files.size() && ! stop; k = next++)
        {
            const auto i = files[k];
            const auto& entry = entries.getReference ((int) i);
            const auto item = entry.name.upToFirstOccurrenceOf ("/", false, false);
            // A "*" in undigestedItems turns every digest off. Otherwise an entry is hashed unless
            // its top-level name is listed.
            const auto wanted = ! unpacking.undigestedItems.contains ("*") && ! unpacking.undigestedItems.contains (item);

            results[i] = writeFile (entry, folder.getChildFile (entry.name), worker, wanted ? &fileDigests[i] : nullptr, stop, done);
        }

        --running;
    };

    // From 1 to 64 threads, taken from numThreads when it is positive, or else from the core
    // count; a reported count of 0 is raised to 1.
    const auto numThreads = (size_t) juce::jlimit (1, 64, unpacking.numThreads > 0 ? unpacking.numThreads
                                                                                  : (int) std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    // There are never more workers than files, and at least one even when there are none. running
    // is set before any thread starts, so the loop below cannot end early.
    const auto numWorkers = (int) juce::jmin (numThreads, juce::jmax ((size_t) 1, files.size()));
    running = numWorkers;

    for (int t = 0; t < numWorkers; ++t)
        threads.emplace_back (work);

    // This thread reports the progress and passes a cancel on.
    while (running > 0)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (progressIntervalMs));

        // shouldContinue runs only on this thread. Once it returns false, stop is set and each
        // worker leaves at its next piece, removing its half-written file.
        if (unpacking.shouldContinue != nullptr && ! stop && ! unpacking.shouldContinue (done, total))
            stop = true;
    }

    for (auto& thread : threads)
        thread.join();

    // After a cancel, links, folder modes and the failed-entry list are all skipped.
    if (stop)
    {
        unpacking.cancelled = true;
        return juce::Result::fail ("Unpacking was cancelled");
    }

    // The links last: no file of this archive is written through one of them.
    for (auto i : links)
    {
        const auto& entry = entries.getReference ((int) i);
        // Each link is checked against the disk again, now that every file and earlier link
        // exists.
        results[i] = passesThroughLink (folder, entry.name)
                         ? juce::Result::fail ("The archive would write through a link: " + entry.name)
                         : extractLink (entry, folder.getChildFile (entry.name));
    }

    // Folder modes last, deepest first: a read-only folder must not keep its own entries out.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
    {
        // A folder reached through a link, replaced by a link, or no longer a folder is left
        // without its mode.
        const auto& entry = entries.getReference ((int) *f);
        const auto target = folder.getChildFile (entry.name);

        if (passesThroughLink (folder, entry.name) || isLink (target) || ! target.isDirectory())
            continue;

        if (chmod (target.getFullPathName().toRawUTF8(), (mode_t) (entry.getUnixMode() & 0777)) != 0)
            results[*f] = juce::Result::fail ("Could not set the mode of " + target.getFullPathName());
    }

    // The first failure, in entry order, becomes the overall result. Every failed name is listed,
    // and digests are kept only for entries that succeeded.
    for (size_t i = 0; i < numEntries; ++i)
    {
        const auto& name = entries.getReference ((int) i).name;

        if (results[i].failed())
        {
            unpacking.failedEntries.add (name);

            if (result.wasOk())
                result = results[i];
        }
        else if (fileDigests[i].isNotEmpty())
        {
            unpacking.digests[name] = fileDigests[i];
        }
    }

    // A final report at the full total, so the progress ends at completion.
    if (unpacking.shouldContinue != nullptr)
        unpacking.shouldContinue (total, total);

    return result;
}

juce::String PayloadArchive::computeSha256 (const void* bytes, size_t count)
{
    Sha256 sha;
    sha.update (bytes, count);
    return sha.finish();
}

// Returns one "item=hex" string for each top-level item that is not skipped. A top-level file's
// digest is that of its content. A folder's digest is the SHA-256 of its manifest: lines of the
// form "d path", "f path digest" or "l path target", sorted by path. Items with any damaged member
// are left out.
juce::StringArray PayloadArchive::computeItemDigests (const juce::StringArray& skippedItems, const FileDigests* known) const
{
    juce::StringArray digests;

    if (openResult.failed())
        return digests;

    juce::HeapBlock<char> buffer (writeBufferSize);

    // The digest of one file's bytes, or empty when the entry is damaged.
    const auto digestOf = [this, &buffer, known] (const Entry& entry)
    {
        // When known is given, digests come only from it. A member missing from it gives an empty
        // digest, which marks its item as damaged.
        if (known != nullptr)
        {
            const auto found = known->find (entry.name);
            return found != known->end() ? found->second : juce::String();
        }

        Sha256 sha;
        auto feed = [&sha] (const char* bytes, size_t count)
        {
            sha.update (bytes, count);
            return true;
        };

        return decode (entry, buffer, writeBufferSize, feed).wasOk() ? sha.finish() : juce::String();
    };

    juce::StringArray items;

    for (auto& entry : entries)
    {
        // Items keep the order in which they first appear in the archive.
        const auto item = entry.name.upToFirstOccurrenceOf ("/", false, false);

        if (item.isNotEmpty() && ! items.contains (item) && ! skippedItems.contains (item))
            items.add (item);
    }

    for (auto& item : items)
    {
        const auto prefix = item + "/";
        // Keys of the form path, tab, kind sort the manifest by path whatever the archive order
        // is. They also merge a folder that appears both as an entry and as a parent of other
        // entries.
        std::map<std::string, std::string> members; // "path\tkind" -> line

        // The folder and every parent of it below the item.
        const auto addFolder = [&members] (juce::String path)
        {
            // "a/b/c" adds "a/b/c", "a/b" and "a"; an empty path adds nothing.
            while (path.isNotEmpty())
            {
                members.emplace ((path + "\td").toStdString(), ("d " + path + "\n").toStdString());
                path = path.substring (0, juce::jmax (0, path.lastIndexOfChar ('/')));
            }
        };

        juce::String digest;
        bool damaged = false;

        for (auto& entry : entries)
        {
            // An entry named exactly as the item is a top-level file. Its own digest is the
            // item's, and the scan stops there.
            if (entry.name == item)
            {
                digest = digestOf (entry);
                damaged = digest.isEmpty();
                break;
            }

            if (! entry.name.startsWith (prefix))
                continue;

            const auto path = entry.name.substring (prefix.length());

            if (entry.isSymbolicLink())
            {
                juce::MemoryBlock linkTarget;
                // The link's target text goes into its manifest line. An oversized or unreadable
                // target marks the item as damaged.
                damaged = damaged || entry.uncompressedSize > maxLinkTargetLength || readEntry (entry, linkTarget).failed();
                addFolder (path.substring (0, juce::jmax (0, path.lastIndexOfChar ('/'))));
                members[(path + "\tl").toStdString()] = ("l " + path + " " + linkTarget.toString() + "\n").toStdString();
                continue;
            }

            if (entry.isFolder())
            {
                addFolder (path.dropLastCharacters (1));
                continue;
            }

            addFolder (path.substring (0, juce::jmax (0, path.lastIndexOfChar ('/'))));
            const auto fileDigest = digestOf (entry);
            damaged = damaged || fileDigest.isEmpty();
            members[(path + "\tf").toStdString()] = ("f " + path + " " + fileDigest + "\n").toStdString();
        }

        // Only folder items reach this with an empty digest. A damaged top-level file is hashed
        // here too, but the damaged flag still keeps it out.
        if (digest.isEmpty())
        {
            Sha256 sha;

            for (auto& [key, line] : members)
                sha.update (line.data(), line.size());

            digest = sha.finish();
        }

        if (! damaged && digest.isNotEmpty())
            digests.add (item + "=" + digest);
    }

    return digests;
}

// Passing the previous value continues a running CRC over consecutive pieces; a new CRC starts
// from 0.
juce::uint32 PayloadArchive::computeCrc32 (const void* bytes, size_t count, juce::uint32 crc) noexcept
{
    // The same CRC-32 as zlib's, several times as fast on processors with carry-less multiply.
    return (juce::uint32) libdeflate_crc32 (crc, bytes, count);
}
