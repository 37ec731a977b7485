// Unpacking the embedded payload (or the archive named on the command line, mapped in place):
// ours (in place, every file's size and CRC-32 verified, on every core) beside Info-ZIP unzip and
// libarchive's bsdtar on the same bytes in a file, the framework's own ZIP reader, and the floor:
// one core inflating every entry to memory only. Past 200 MB the two slow peers are left out.

#include "Engine/PayloadArchive.h"
#include "Resources/ZipDataDemo.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    // The number of timed runs for each measurement; it drops to 3 when an archive file is named
    // on the command line.
    int runs = 5;
    // Points at the embedded payload or at the mapped file; inflateAllToMemory adds each entry's
    // offset to it.
    const unsigned char* archiveBytes = nullptr;

    double medianMs (const std::function<void()>& prepare, const std::function<void()>& work)
    {
        std::vector<double> times;

        // With 5 runs there are 6 passes; the first is dropped, and the middle of the 5 sorted
        // times (index 2) is returned, or index 1 when runs is 3.
        for (int i = 0; i < runs + 1; ++i) // the first run warms up and is not counted
        {
            prepare();
            const auto start = juce::Time::getMillisecondCounterHiRes();
            work();
            const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

            if (i > 0)
                times.push_back (elapsed);
        }

        std::sort (times.begin(), times.end());
        return times[times.size() / 2];
    }

    void runCommand (const juce::String& command)
    {
        // A non-zero shell status is only reported, so the failed run's time still counts toward
        // the median.
        if (std::system (command.toRawUTF8()) != 0)
            std::fprintf (stderr, "failed: %s\n", command.toRawUTF8());
    }

    /** Inflates every entry to one reused buffer, verifying nothing: the least unpacking can cost. */
    juce::uint64 inflateAllToMemory (const PayloadArchive& archive)
    {
        std::vector<unsigned char> buffer (1 << 20);
        juce::uint64 total = 0;
        const auto* base = archiveBytes;

        for (auto& entry : archive.getEntries())
        {
            const auto* local = base + entry.localHeaderOffset;
            // The data starts after the 30-byte local header, then the file-name length (read at
            // offset 26) and the extra-field length (read at 28), both little-endian.
            const auto* data = local + 30 + juce::ByteOrder::littleEndianShort (local + 26) + juce::ByteOrder::littleEndianShort (local + 28);

            // Stored entries need no inflating, so their size is counted without reading their
            // bytes.
            if (entry.method == 0)
            {
                total += entry.uncompressedSize;
                continue;
            }

            z_stream stream {};
            // Negative window bits select raw deflate, because ZIP entries carry no zlib header.
            inflateInit2 (&stream, -MAX_WBITS);
            stream.next_in = const_cast<Bytef*> (data);
            auto remaining = entry.compressedSize;
            stream.avail_in = 0;

            for (int status = Z_OK; status == Z_OK;)
            {
                if (stream.avail_in == 0)
                {
                    // Input is fed in pieces of at most 1 GiB because avail_in is 32-bit; the loop
                    // ends once inflate returns anything but Z_OK, such as Z_STREAM_END.
                    stream.avail_in = (uInt) std::min<juce::uint64> (remaining, 1u << 30);
                    remaining -= stream.avail_in;
                }

                stream.next_out = buffer.data();
                stream.avail_out = (uInt) buffer.size();
                status = inflate (&stream, Z_NO_FLUSH);
                // Each output chunk overwrites the same 1 MiB buffer, and only the count of bytes
                // it received is kept.
                total += buffer.size() - stream.avail_out;
            }

            inflateEnd (&stream);
        }

        return total;
    }
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The work goes next to the named archive (a build folder of the benchmark's own), or to /tmp.
    const juce::File named (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]) : juce::File());
    // getNonexistentChildFile picks a new name when tobri-bench already exists, so files left by
    // an earlier run are not reused.
    const auto work = (argc > 1 ? named.getParentDirectory() : juce::File::getSpecialLocation (juce::File::tempDirectory))
                          .getNonexistentChildFile ("tobri-bench", {}, false);
    work.createDirectory();

    size_t archiveSize = (size_t) ZipDataDemo::data_zipSize;
    archiveBytes = reinterpret_cast<const unsigned char*> (ZipDataDemo::data_zip);
    auto archiveFile = work.getChildFile ("data.zip");

    if (argc > 1)
    {
        const auto fd = open (named.getFullPathName().toRawUTF8(), O_RDONLY);
        struct stat info = {};

        if (fd < 0 || fstat (fd, &info) != 0)
        {
            std::fprintf (stderr, "cannot open %s\n", argv[1]);
            return 1;
        }

        archiveSize = (size_t) info.st_size;
        // The mapping is private and read-only, and it stays valid after the descriptor is closed
        // on the next line.
        archiveBytes = static_cast<const unsigned char*> (mmap (nullptr, archiveSize, PROT_READ, MAP_PRIVATE, fd, 0));
        close (fd);
        archiveFile = named;
        runs = 3;
    }
    else
    {
        // The embedded payload is written to a file so that unzip and bsdtar read the same bytes
        // that ours reads from memory.
        archiveFile.replaceWithData (ZipDataDemo::data_zip, archiveSize);
    }

    // Above 200,000,000 bytes, the framework reader and unzip are not run, and their times stay 0.
    const auto large = archiveSize > 200000000;
    const auto target = work.getChildFile ("out");
    const auto quotedTarget = target.getFullPathName().quoted();
    const auto quotedArchive = archiveFile.getFullPathName().quoted();

    // Each timed run starts from an empty output folder, and sync flushes the previous run's
    // writes so that they are not charged to the next run.
    auto fresh = [&target]
    {
        target.deleteRecursively();
        target.createDirectory();
        sync();
    };

    const PayloadArchive archive (archiveBytes, archiveSize);
    juce::uint64 unpackedBytes = 0;
    // The sum of the uncompressed sizes; every MB/s figure below divides by it.
    for (auto& entry : archive.getEntries())
        unpackedBytes += entry.uncompressedSize;

    const auto ours = medianMs (fresh, [&]
                                {
        if (archive.extractTo (target).failed())
            std::fprintf (stderr, "our unpacking failed\n"); });

    const auto framework = large ? 0.0 : medianMs (fresh, [&]
                                                   {
        juce::MemoryInputStream stream (archiveBytes, archiveSize, false);
        juce::ZipFile zip (&stream, false);
        zip.uncompressTo (target, true); });

    const auto unzip = large ? 0.0 : medianMs (fresh, [&]
                                               { runCommand ("unzip -q -o " + quotedArchive + " -d " + quotedTarget); });
    const auto bsdtar = medianMs (fresh, [&]
                                  { runCommand ("bsdtar -xf " + quotedArchive + " -C " + quotedTarget); });
    // The floor writes nothing to disk, so it needs no fresh folder before each run.
    const auto floor = medianMs ([] {}, [&]
                                 { inflateAllToMemory (archive); });

    work.deleteRecursively();
    target.deleteRecursively();

    // Megabytes here are decimal: 350,000,000 unpacked bytes give 350.0 MB, and a time of 700 ms
    // then prints 500.0 MB/s.
    const auto megabytes = (double) unpackedBytes / 1.0e6;
    std::printf ("unpacking %d entries, %.1f MB from a %.1f MB archive (median of %d runs, %u cores)\n",
                 archive.getEntries().size(), megabytes, (double) archiveSize / 1.0e6, runs, std::thread::hardware_concurrency());
    std::printf ("  ours, verified, in place      %8.1f ms  %7.1f MB/s\n", ours, megabytes / ours * 1000.0);
    // When the archive is large, the skipped peers hold 0, so their lines are left out and never
    // divide by zero.
    if (! large)
    {
        std::printf ("  juce::ZipFile::uncompressTo   %8.1f ms  %7.1f MB/s\n", framework, megabytes / framework * 1000.0);
        std::printf ("  unzip -q                      %8.1f ms  %7.1f MB/s\n", unzip, megabytes / unzip * 1000.0);
    }

    std::printf ("  bsdtar -xf                    %8.1f ms  %7.1f MB/s\n", bsdtar, megabytes / bsdtar * 1000.0);
    std::printf ("  floor: single-core zlib inflate to memory only %8.1f ms  %7.1f MB/s\n", floor, megabytes / floor * 1000.0);
    // A ratio below 1 means ours was faster; for example, 400 ms against bsdtar's 1000 ms prints
    // 0.40.
    std::printf ("ratios: ours / bsdtar = %.2f (goal <= 0.50 on this machine's cores), ours / floor = %.2f\n",
                 ours / bsdtar, ours / floor);
    return 0;
}
