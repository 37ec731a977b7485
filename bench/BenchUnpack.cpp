// Unpacking the embedded payload: ours (in place, every file's size and CRC-32 verified) beside
// Info-ZIP unzip and libarchive's bsdtar on the same bytes written to a file, the framework's own
// ZIP reader, and the floor: inflating every entry to memory only.

#include "Engine/PayloadArchive.h"
#include "Resources/ZipDataDemo.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
    constexpr int runs = 5;

    double medianMs (const std::function<void()>& prepare, const std::function<void()>& work)
    {
        std::vector<double> times;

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
        if (std::system (command.toRawUTF8()) != 0)
            std::fprintf (stderr, "failed: %s\n", command.toRawUTF8());
    }

    /** Inflates every entry to one reused buffer, verifying nothing: the least unpacking can cost. */
    juce::uint64 inflateAllToMemory (const PayloadArchive& archive)
    {
        std::vector<unsigned char> buffer (1 << 20);
        juce::uint64 total = 0;
        const auto* base = reinterpret_cast<const unsigned char*> (ZipDataDemo::data_zip);

        for (auto& entry : archive.getEntries())
        {
            const auto* local = base + entry.localHeaderOffset;
            const auto* data = local + 30 + juce::ByteOrder::littleEndianShort (local + 26) + juce::ByteOrder::littleEndianShort (local + 28);

            if (entry.method == 0)
            {
                total += entry.uncompressedSize;
                continue;
            }

            z_stream stream {};
            inflateInit2 (&stream, -MAX_WBITS);
            stream.next_in = const_cast<Bytef*> (data);
            stream.avail_in = (uInt) entry.compressedSize;

            for (int status = Z_OK; status == Z_OK;)
            {
                stream.next_out = buffer.data();
                stream.avail_out = (uInt) buffer.size();
                status = inflate (&stream, Z_NO_FLUSH);
                total += buffer.size() - stream.avail_out;
            }

            inflateEnd (&stream);
        }

        return total;
    }
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tobri-bench", {}, false);
    work.createDirectory();
    const auto archiveFile = work.getChildFile ("data.zip");
    archiveFile.replaceWithData (ZipDataDemo::data_zip, (size_t) ZipDataDemo::data_zipSize);
    const auto target = work.getChildFile ("out");
    const auto quotedTarget = target.getFullPathName().quoted();
    const auto quotedArchive = archiveFile.getFullPathName().quoted();

    auto fresh = [&target]
    {
        target.deleteRecursively();
        target.createDirectory();
        sync();
    };

    const PayloadArchive archive (ZipDataDemo::data_zip, (size_t) ZipDataDemo::data_zipSize);
    juce::uint64 unpackedBytes = 0;
    for (auto& entry : archive.getEntries())
        unpackedBytes += entry.uncompressedSize;

    const auto ours = medianMs (fresh, [&]
                                {
        if (archive.extractTo (target).failed())
            std::fprintf (stderr, "our unpacking failed\n"); });

    const auto framework = medianMs (fresh, [&]
                                     {
        juce::MemoryInputStream stream (ZipDataDemo::data_zip, (size_t) ZipDataDemo::data_zipSize, false);
        juce::ZipFile zip (&stream, false);
        zip.uncompressTo (target, true); });

    const auto unzip = medianMs (fresh, [&]
                                 { runCommand ("unzip -q -o " + quotedArchive + " -d " + quotedTarget); });
    const auto bsdtar = medianMs (fresh, [&]
                                  { runCommand ("bsdtar -xf " + quotedArchive + " -C " + quotedTarget); });
    const auto floor = medianMs ([] {}, [&]
                                 { inflateAllToMemory (archive); });

    work.deleteRecursively();

    const auto megabytes = (double) unpackedBytes / 1.0e6;
    std::printf ("unpacking %d entries, %.1f MB from a %.1f MB archive (median of %d runs)\n",
                 archive.getEntries().size(), megabytes, ZipDataDemo::data_zipSize / 1.0e6, runs);
    std::printf ("  ours, verified, in place      %8.1f ms  %7.1f MB/s\n", ours, megabytes / ours * 1000.0);
    std::printf ("  juce::ZipFile::uncompressTo   %8.1f ms  %7.1f MB/s\n", framework, megabytes / framework * 1000.0);
    std::printf ("  unzip -q                      %8.1f ms  %7.1f MB/s\n", unzip, megabytes / unzip * 1000.0);
    std::printf ("  bsdtar -xf                    %8.1f ms  %7.1f MB/s\n", bsdtar, megabytes / bsdtar * 1000.0);
    std::printf ("  floor: inflate to memory only %8.1f ms  %7.1f MB/s\n", floor, megabytes / floor * 1000.0);
    std::printf ("ratios: ours / bsdtar = %.2f (goal <= 1.00), ours / floor = %.2f (goal <= 1.30), ours / juce = %.2f\n",
                 ours / bsdtar, ours / floor, ours / framework);
    return 0;
}
