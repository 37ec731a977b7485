/*
 * Tests the embedded payload archive reader and unpacker against the build's own zip and against
 * small archives made on the spot by zip tools or by hand. The embedded bytes must equal the built
 * file, and peer readers (unzip, zipinfo, the framework's ZipFile) must agree with it. Unpacking
 * replaces files already present. Each failure (damage, a CRC mismatch, a failed write, escaping
 * names or links) leaves no partial file behind while the other entries still unpack. Zip64
 * reading, progress, cancellation, and item digests that match the install script's shell
 * computation are covered too. Several tests run external programs through runProgram, and one
 * forks to impose a file size limit.
 */
#include "TestHelpers.h"

#include "Engine/PayloadArchive.h"
#include "Resources/ZipDataDemo.h"

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The path of the built archive comes from the TOBRI_PAYLOAD_ZIP macro.
    const juce::File builtArchive (TOBRI_PAYLOAD_ZIP);

    PayloadArchive& embeddedArchive()
    {
        // A function-local static: parsed once, on first use, and shared by every test that calls
        // this.
        static PayloadArchive archive (ZipDataDemo::data_zip, (size_t) ZipDataDemo::data_zipSize);
        return archive;
    }

    // A linear scan that returns the first entry with that exact name, or null; the pointer points
    // into the archive's entry list, so it is valid only while that archive lives.
    const PayloadArchive::Entry* findEntry (const PayloadArchive& archive, const juce::String& name)
    {
        for (auto& entry : archive.getEntries())
            if (entry.name == name)
                return &entry;

        return nullptr;
    }

    // The upper 16 bits of the external attributes hold the Unix mode; the mask keeps the
    // permission, setuid, setgid and sticky bits and drops the file type. For example, 0100755
    // shifted left by 16 gives 0755.
    int unixMode (const PayloadArchive::Entry& entry) { return (int) ((entry.externalAttributes >> 16) & 07777); }
} // namespace

TEST (PayloadArchive, TheEmbeddedBytesAreTheBuiltArchive)
{
    const auto bytes = readBytes (builtArchive);
    ASSERT_EQ (bytes.getSize(), (size_t) ZipDataDemo::data_zipSize);
    EXPECT_EQ (std::memcmp (bytes.getData(), ZipDataDemo::data_zip, bytes.getSize()), 0);
}

TEST (PayloadArchive, PeersReadAValidArchiveInTheProductsFormat)
{
    juce::String output;
    // unzip -tq checks every entry's data and CRC; the output is shown if it fails.
    ASSERT_EQ (runProgram ({ "unzip", "-tq", builtArchive.getFullPathName() }, &output), 0) << output;

    ASSERT_EQ (runProgram ({ "zipinfo", "-v", builtArchive.getFullPathName() }, &output), 0);
    const auto lines = juce::StringArray::fromLines (output);
    // zipinfo -v prints one block per entry, so a count of 428 means every entry has that line.
    auto count = [&lines] (const char* text)
    {
        int n = 0;
        for (auto& line : lines)
            n += line.startsWith (text) ? 1 : 0;
        return n;
    };

    EXPECT_EQ (count ("  file system or operating system of origin:      Unix"), 428);
    EXPECT_EQ (count ("  version of encoding software:                   3.0"), 428);
    EXPECT_EQ (count ("  file security status:                           not encrypted"), 428);
    EXPECT_EQ (count ("  extended local header:                          no"), 428);
    EXPECT_EQ (count ("  compression method:                             none (stored)"), 116);
    EXPECT_EQ (count ("  - A subfield with ID 0x5455 (universal time)"), 428);
    EXPECT_EQ (count ("  - A subfield with ID 0x7875 (Unix UID/GID (any size))"), 428);
    // 312 and the 116 stored entries add up to the 428 entries.
    EXPECT_EQ (count ("  minimum software version required to extract:   2.0"), 312);
}

TEST (PayloadArchive, HasTheProductsLayoutAndShape)
{
    const auto& archive = embeddedArchive();
    ASSERT_TRUE (archive.isValid()) << archive.getOpenResult().getErrorMessage();

    const auto& entries = archive.getEntries();
    ASSERT_EQ (entries.size(), 428);

    // The top level, in archive order.
    juce::StringArray topLevel;
    for (auto& entry : entries)
    {
        // The slash is kept, so top-level folders appear as "name/" and top-level files without
        // one.
        const auto top = entry.name.upToFirstOccurrenceOf ("/", true, false);
        if (! topLevel.contains (top))
            topLevel.add (top);
    }
    EXPECT_EQ (topLevel.joinIntoString (" "), "libipp_tqx.dylib Tobri.app/ Tobri.component/ Tobri.vst/ installScript.sh data/");

    int folders = 0, stored = 0, withSpaces = 0, longest = 0, deepest = 0;
    juce::uint64 unpacked = 0;
    std::map<int, int> fileModes;

    for (auto& entry : entries)
    {
        folders += entry.isFolder() ? 1 : 0;
        stored += entry.method == 0 ? 1 : 0;
        withSpaces += entry.name.containsChar (' ') ? 1 : 0;
        longest = juce::jmax (longest, entry.name.length());
        // Depth counts the slashes left after trimming a trailing one, plus one for a folder:
        // "data/mesh/" gives 1 + 1 = 2, and "Tobri.app/Contents/Info.plist" gives 2.
        deepest = juce::jmax (deepest, entry.name.trimCharactersAtEnd ("/").retainCharacters ("/").length() + (entry.isFolder() ? 1 : 0));
        unpacked += entry.uncompressedSize;

        // Every folder must be 0755; file modes are tallied, and the three counts below add up to
        // 389, the 428 entries less the 39 folders.
        if (entry.isFolder())
            EXPECT_EQ (unixMode (entry), 0755) << entry.name;
        else
            ++fileModes[unixMode (entry)];
    }

    EXPECT_EQ (folders, 39);
    EXPECT_EQ (stored, 116);
    EXPECT_EQ (withSpaces, 34);
    EXPECT_LE (longest, 45);
    EXPECT_LE (deepest, 4);
    EXPECT_EQ (fileModes[0644], 11);
    EXPECT_EQ (fileModes[0777], 1);
    EXPECT_EQ (fileModes[0755], 377);

    // About the shape of the product's own archive (82 MB unpacked, 25.7 MB packed, 12.5 MB library).
    EXPECT_NEAR ((double) unpacked, 82128411.0, 8212841.0);
    EXPECT_NEAR ((double) ZipDataDemo::data_zipSize, 25697707.0, 2569770.0);
    ASSERT_NE (findEntry (archive, "libipp_tqx.dylib"), nullptr);
    EXPECT_NEAR ((double) findEntry (archive, "libipp_tqx.dylib")->uncompressedSize, 12475600.0, 1247560.0);

    for (auto* bundle : { "Tobri.app/", "Tobri.component/", "Tobri.vst/" })
    {
        const juce::String b (bundle);
        for (auto* part : { "", "Contents/", "Contents/Info.plist", "Contents/PkgInfo", "Contents/MacOS/",
                            "Contents/MacOS/Tobri", "Contents/Resources/" })
            EXPECT_NE (findEntry (archive, b + part), nullptr) << b + part;

        // Each bundle's PkgInfo is 8 bytes, stored uncompressed.
        EXPECT_EQ (findEntry (archive, b + "Contents/PkgInfo")->uncompressedSize, 8u);
        EXPECT_EQ (findEntry (archive, b + "Contents/PkgInfo")->method, 0);
    }

    EXPECT_NE (findEntry (archive, "Tobri.component/Contents/Resources/Tobri.rsrc"), nullptr);
    EXPECT_NE (findEntry (archive, "Tobri.app/Contents/Resources/tobriIcon.icns"), nullptr);
    EXPECT_EQ (findEntry (archive, "Tobri.vst3/"), nullptr);

    for (auto* name : { "data/", "data/.DS_Store", "data/mesh/", "data/presets/", "data/tutorials/", "installScript.sh" })
        EXPECT_NE (findEntry (archive, name), nullptr) << name;
}

TEST (PayloadArchive, TheFrameworksReaderSeesTheSameEntries)
{
    // Neither the stream nor the ZipFile takes ownership; the stream is declared first, so it
    // outlives the reader.
    juce::MemoryInputStream stream (ZipDataDemo::data_zip, (size_t) ZipDataDemo::data_zipSize, false);
    juce::ZipFile zip (&stream, false);
    const auto& entries = embeddedArchive().getEntries();

    ASSERT_EQ (zip.getNumEntries(), entries.size());

    // Entries are compared index for index, so both readers must list them in the same order.
    for (int i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (zip.getEntry (i)->filename, entries[i].name);
        EXPECT_EQ ((juce::uint64) zip.getEntry (i)->uncompressedSize, entries[i].uncompressedSize);
    }

    // The script inside is the one in the source tree.
    juce::MemoryBlock script;
    ASSERT_TRUE (embeddedArchive().readEntry (*findEntry (embeddedArchive(), "installScript.sh"), script).wasOk());
    EXPECT_EQ (script, readBytes (juce::File (TOBRI_SOURCE_DIR "/payload/installScript.sh")));
}

TEST (PayloadArchive, UnpacksEverythingReplacingWhatIsThere)
{
    TemporaryFolder target ("tobri unpack");
    const auto library = target / "libipp_tqx.dylib";
    // 2,000,000 copies of a 12-character string make a 24,000,000-byte file, larger than the new
    // library, so the content check below fails unless the old file is replaced rather than
    // written over in place.
    library.replaceWithText (juce::String::repeatedString ("old library ", 2000000));
    (target / "data/tutorials").createDirectory();
    (target / "data/tutorials/01 Getting Started.txt").replaceWithText ("stale");

    const auto result = embeddedArchive().extractTo (target.getFolder());
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    for (auto& entry : embeddedArchive().getEntries())
    {
        const auto file = target / entry.name;

        if (entry.isFolder())
        {
            EXPECT_TRUE (file.isDirectory()) << entry.name;
        }
        else
        {
            EXPECT_EQ ((juce::uint64) file.getSize(), entry.uncompressedSize) << entry.name;
            // Times are compared to the whole second, since the archive does not keep finer
            // resolution.
            EXPECT_EQ (file.getLastModificationTime().toMilliseconds() / 1000,
                       entry.modificationTime.toMilliseconds() / 1000)
                << entry.name;
        }
    }

    juce::MemoryBlock expected;
    ASSERT_TRUE (embeddedArchive().readEntry (*findEntry (embeddedArchive(), "libipp_tqx.dylib"), expected).wasOk());
    EXPECT_EQ (readBytes (library), expected);
    EXPECT_NE ((target / "data/tutorials/01 Getting Started.txt").loadFileAsString(), "stale");
}

TEST (PayloadArchive, DamageIsReportedAndLeavesNoFileBehind)
{
    juce::MemoryBlock damaged (ZipDataDemo::data_zip, (size_t) ZipDataDemo::data_zipSize);
    const auto* library = findEntry (embeddedArchive(), "libipp_tqx.dylib");
    ASSERT_NE (library, nullptr);
    // Flipping bits 4096 bytes past the library's local header damages its data while leaving the
    // central directory intact, so the archive still opens.
    static_cast<char*> (damaged.getData())[library->localHeaderOffset + 4096] ^= 0x5a;

    PayloadArchive archive (damaged.getData(), damaged.getSize());
    ASSERT_TRUE (archive.isValid());

    TemporaryFolder target;
    const auto result = archive.extractTo (target.getFolder());
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("libipp_tqx.dylib")) << result.getErrorMessage();
    EXPECT_FALSE ((target / "libipp_tqx.dylib").exists());
    EXPECT_TRUE ((target / "installScript.sh").existsAsFile()) << "the other entries still unpack";

    // A cut-off archive has no directory to read.
    PayloadArchive truncated (ZipDataDemo::data_zip, (size_t) ZipDataDemo::data_zipSize / 2);
    EXPECT_FALSE (truncated.isValid());
    EXPECT_TRUE (truncated.extractTo (target.getFolder()).failed());
}

TEST (PayloadArchive, RefusesNamesThatLeaveTheTargetFolder)
{
    TemporaryFolder work;
    const auto source = work / "source.txt";
    source.replaceWithText ("outside");

    juce::ZipFile::Builder builder;
    // The second argument is the compression level; the third is the name stored in the archive.
    builder.addFile (source, 9, "../escaped.txt");
    builder.addFile (source, 9, "inside.txt");
    juce::MemoryOutputStream zipped;
    ASSERT_TRUE (builder.writeToStream (zipped, nullptr));

    PayloadArchive archive (zipped.getData(), zipped.getDataSize());
    ASSERT_TRUE (archive.isValid());

    const auto target = work / "target";
    // The escaping entry makes the whole unpacking fail, yet the other entry is still written.
    EXPECT_TRUE (archive.extractTo (target).failed());
    EXPECT_FALSE ((work / "escaped.txt").exists());
    EXPECT_EQ (target.getChildFile ("inside.txt").loadFileAsString(), "outside");
}

TEST (PayloadArchive, BuildingTwiceGivesTheSameBytes)
{
    TemporaryFolder work;
    const auto rebuilt = work / "again.zip";
    juce::String output;

    // The script is run again into a fresh stage folder; the result must be byte-identical to the
    // built archive.
    ASSERT_EQ (runProgram ({ "bash", TOBRI_SOURCE_DIR "/payload/build-payload.sh", TOBRI_PAYLOAD_GENERATOR, "",
                             TOBRI_SOURCE_DIR "/payload/installScript.sh", (work / "stage").getFullPathName(),
                             rebuilt.getFullPathName() },
                           &output),
               0)
        << output;

    EXPECT_TRUE (readBytes (rebuilt) == readBytes (builtArchive));
}

TEST (PayloadArchive, ARealContentFolderMustHoldWhatTheInstallerUses)
{
    TemporaryFolder work;
    (work / "content/Tobri.app/Contents").createDirectory();
    (work / "content/data/presets").createDirectory();

    juce::String output;
    // The content folder holds only part of what the installer needs, so the build must fail, list
    // what is missing, and write no output.
    EXPECT_NE (runProgram ({ "bash", TOBRI_SOURCE_DIR "/payload/build-payload.sh", TOBRI_PAYLOAD_GENERATOR,
                             (work / "content").getFullPathName(), TOBRI_SOURCE_DIR "/payload/installScript.sh",
                             (work / "stage").getFullPathName(), (work / "out.zip").getFullPathName() },
                           &output),
               0);
    EXPECT_TRUE (output.contains ("lacks: libipp_tqx.dylib data/mesh data/tutorials")) << output;
    EXPECT_FALSE ((work / "out.zip").exists());
}

TEST (PayloadArchive, AWriteThatFailsIsReportedAndLeavesNoFileBehind)
{
    // A full disk, played by a file-size limit in a child process: writes past 1 MB fail.
    TemporaryFolder target;
    // The size limit is set only in the child, so the test process itself can keep writing.
    const auto pid = fork();
    ASSERT_GE (pid, 0);

    if (pid == 0)
    {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process.
        signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { 1 << 20, 1 << 20 };
        setrlimit (RLIMIT_FSIZE, &limit);

        const auto result = embeddedArchive().extractTo (target.getFolder());
        const auto library = target / "libipp_tqx.dylib";
        const auto reported = result.failed() && result.getErrorMessage().contains ("libipp_tqx.dylib");
        // _exit skips destructors and test teardown in the child, so the temporary folder is
        // removed by the parent alone; the verdict travels back as the exit status.
        _exit (reported && ! library.exists() && (target / "installScript.sh").existsAsFile() ? 0 : 1);
    }

    int status = 0;
    waitpid (pid, &status, 0);
    // A child that crashed or was killed by a signal fails here instead of passing on a stray
    // status.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the failed write was not reported, or left a short file";
}

TEST (PayloadArchive, DamageThatOnlyTheCrcCanSeeIsCaught)
{
    // A stored entry: inflate checks nothing, so only the CRC-32 can notice a changed byte.
    const auto* stored = findEntry (embeddedArchive(), "Tobri.app/Contents/PkgInfo");
    ASSERT_NE (stored, nullptr);
    ASSERT_EQ (stored->method, 0);

    juce::MemoryBlock damaged (ZipDataDemo::data_zip, (size_t) ZipDataDemo::data_zipSize);
    auto* bytes = static_cast<juce::uint8*> (damaged.getData());
    const auto header = (size_t) stored->localHeaderOffset;
    // A local header is 30 fixed bytes followed by the name and the extra field, whose lengths are
    // the little-endian shorts at offsets 26 and 28.
    const auto dataStart = header + 30 + juce::ByteOrder::littleEndianShort (bytes + header + 26)
                           + juce::ByteOrder::littleEndianShort (bytes + header + 28);
    // The entry is 8 bytes long, so the fourth byte lies inside its data.
    bytes[dataStart + 3] ^= 0x01;

    PayloadArchive archive (damaged.getData(), damaged.getSize());
    juce::MemoryBlock read;
    EXPECT_TRUE (archive.readEntry (*findEntry (archive, stored->name), read).failed());

    TemporaryFolder target;
    juce::StringArray failed;
    EXPECT_TRUE (archive.extractTo (target.getFolder(), &failed).failed());
    // Exactly the one damaged entry is reported as failed.
    EXPECT_EQ (failed, juce::StringArray (stored->name));
    EXPECT_FALSE ((target / stored->name).exists()) << "no file that could pass for a good one";
}

TEST (PayloadArchive, ItemDigestsAreTheSameFromTheUnpackingAndFromTheArchive)
{
    TemporaryFolder target;
    PayloadArchive::FileDigests fileDigests;
    // Digests are recorded while the files are written; the same item list is then given to
    // computeItemDigests.
    ASSERT_TRUE (embeddedArchive().extractTo (target.getFolder(), nullptr, fileDigests, { "data" }).wasOk());

    const auto fromUnpacking = embeddedArchive().computeItemDigests ({ "data" }, &fileDigests);
    const auto fromArchive = embeddedArchive().computeItemDigests ({ "data" });
    EXPECT_EQ (fromUnpacking, fromArchive);
    // Five "name=digest" lines, one for each item.
    EXPECT_EQ (fromArchive.size(), 5) << fromArchive.joinIntoString ("\n");

    // A single file's digest is that of its bytes.
    const auto script = readBytes (target / "installScript.sh");
    EXPECT_TRUE (fromArchive.contains ("installScript.sh=" + PayloadArchive::computeSha256 (script.getData(), script.getSize())));

    // A folder's: one line a member, in byte order of "path<tab>kind", as the script takes it.
    juce::String listing;
    // The script lists each member's relative path and type, NUL-separated, sorts them bytewise in
    // the C locale, writes "d path" or "f path sha256" lines, and hashes the whole listing; the
    // first field of sha256sum's output is the hex digest.
    runProgram ({ "bash", "-c",
                  "cd \"$1\" && find . -mindepth 1 -printf '%P\\t%y\\0' | LC_ALL=C sort -z | while IFS= read -r -d '' e; do "
                  "p=${e%$'\\t'*}; k=${e##*$'\\t'}; case $k in d) printf 'd %s\\n' \"$p\";; "
                  "f) d=$(sha256sum < \"$p\"); printf 'f %s %s\\n' \"$p\" \"${d%% *}\";; esac; done | sha256sum",
                  "_", (target / "Tobri.vst").getFullPathName() },
                &listing);
    EXPECT_TRUE (fromArchive.contains ("Tobri.vst=" + listing.upToFirstOccurrenceOf (" ", false, false)))
        << "the install script computes the same digest from the unpacked folder";
}

//==============================================================================
namespace
{
    /** A small archive made by Info-ZIP with links stored as links, from a script run in a fresh
        folder "src"; the archive is "src.zip" beside it.
    */
    juce::MemoryBlock zipWithLinks (const TemporaryFolder& work, const juce::String& makeTree, const juce::String& zipCommand = "zip -qry -X ../src.zip .")
    {
        const auto source = work / "src";
        source.createDirectory();
        // set -e turns any failing command into a non-zero status; "$1" is the src folder and "_"
        // fills $0. In the default command, -y stores links as links and -X leaves out extra file
        // attributes.
        const auto status = runProgram ({ "bash", "-c", "set -e; cd \"$1\"; " + makeTree + "; " + zipCommand, "_", source.getFullPathName() });
        // EXPECT, not ASSERT, because this function returns a value.
        EXPECT_EQ (status, 0);
        return readBytes (work / "src.zip");
    }

    struct Node
    {
        juce::String kind; // "l target", "f mode", "d mode"

        static Node of (const juce::File& file)
        {
            struct stat info = {};
            // lstat does not follow links, so a link is described as a link, not by what it points
            // to.
            lstat (file.getFullPathName().toRawUTF8(), &info);

            if (S_ISLNK (info.st_mode))
                return { "l " + file.getNativeLinkedTarget() };

            // Plain folders and files give their type letter and octal mode, including setuid
            // bits: a 0755 file gives "f 755".
            return { juce::String (S_ISDIR (info.st_mode) ? "d " : "f ") + juce::String (juce::String::formatted ("%o", (unsigned) (info.st_mode & 07777))) };
        }
    };

    /** Every member below the folder: its kind, link target or mode. */
    std::map<juce::String, juce::String> describeTree (const juce::File& folder)
    {
        std::map<juce::String, juce::String> tree;

        // Links are not followed, so a linked folder appears once and is not descended; keys are
        // relative paths, so the comparison ignores iteration order.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::no))
            tree[entry.getFile().getRelativePathFrom (folder)] = Node::of (entry.getFile()).kind;

        return tree;
    }
} // namespace

TEST (PayloadArchive, LinksAndModesComeOutAsTheyWerePacked)
{
    TemporaryFolder work ("tobri links");
    // Builds a framework-style tree with relative links, a 0777 file, a 0750 folder and a setuid
    // executable.
    const auto archiveBytes = zipWithLinks (work,
        "f=Tobri.app/Contents/Frameworks/Tobri.framework; mkdir -p $f/Versions/A/Resources Tobri.app/Contents/MacOS;"
        "echo code > $f/Versions/A/Tobri; chmod 0755 $f/Versions/A/Tobri;"
        "echo plist > $f/Versions/A/Resources/Info.plist; chmod 0644 $f/Versions/A/Resources/Info.plist;"
        "ln -s A $f/Versions/Current; ln -s Versions/Current/Tobri $f/Tobri; ln -s Versions/Current/Resources $f/Resources;"
        "echo app > Tobri.app/Contents/MacOS/Tobri; chmod 0755 Tobri.app/Contents/MacOS/Tobri;"
        "mkdir -p data/tutorials; echo shared > 'data/tutorials/02 Shared.txt'; chmod 0777 'data/tutorials/02 Shared.txt';"
        "chmod 0750 data/tutorials; chmod 4755 Tobri.app/Contents/MacOS/Tobri");

    PayloadArchive archive (archiveBytes.getData(), archiveBytes.getSize());
    ASSERT_TRUE (archive.isValid());

    const auto target = work / "target";
    const auto result = archive.extractTo (target);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto expected = describeTree (work / "src");
    // Unpacking drops the setuid bit, so this file is expected as 755, not the source's 4755.
    expected["Tobri.app/Contents/MacOS/Tobri"] = "f 755"; // no setuid bit, ever
    EXPECT_EQ (describeTree (target), expected);
    // The read follows the links Tobri, then Versions/Current/Tobri, then A, so it lands on the
    // real file.
    EXPECT_EQ (target.getChildFile ("Tobri.app/Contents/Frameworks/Tobri.framework/Tobri").loadFileAsString(), "code\n");

    // Unpacking again over the first result replaces the links, and writes through none of them.
    ASSERT_TRUE (archive.extractTo (target).wasOk());
    EXPECT_EQ (describeTree (target), expected);

    // Each link is an item member of its own in the digests the script checks.
    juce::String scriptDigest;
    // The same listing script as before, with an "l path target" line for each link.
    runProgram ({ "bash", "-c",
                  "cd \"$1\" && find . -mindepth 1 -printf '%P\\t%y\\0' | LC_ALL=C sort -z | while IFS= read -r -d '' e; do "
                  "p=${e%$'\\t'*}; k=${e##*$'\\t'}; case $k in d) printf 'd %s\\n' \"$p\";; "
                  "f) d=$(sha256sum < \"$p\"); printf 'f %s %s\\n' \"$p\" \"${d%% *}\";; l) printf 'l %s %s\\n' \"$p\" \"$(readlink -- \"$p\")\";; esac; done | sha256sum",
                  "_", target.getChildFile ("Tobri.app").getFullPathName() },
                &scriptDigest);
    EXPECT_TRUE (archive.computeItemDigests ({ "data" }).contains ("Tobri.app=" + scriptDigest.upToFirstOccurrenceOf (" ", false, false)));
}

TEST (PayloadArchive, LinksThatLeadOutAndEntriesThroughLinksAreRefused)
{
    struct Case
    {
        const char* name;
        const char* tree;
        const char* zipCommand;
        const char* refused;
    };

    // The third case first packs "a" as a link to "real", then appends "a/through" as a plain
    // file; unpacked in order, that file would land in "real" through the link.
    const Case cases[] = {
        { "an absolute link", "ln -s /etc escape; echo x > inside", "zip -qry -X ../src.zip .", "escape" },
        { "a link that climbs out", "mkdir a; ln -s ../../outside a/escape; echo x > inside", "zip -qry -X ../src.zip .", "a/escape" },
        { "an entry through an earlier link", "mkdir real; ln -s real a; echo x > inside",
          "zip -qry -X ../src.zip a inside real; rm a; mkdir a; echo y > a/through; zip -qry -X ../src.zip a/through", "a/through" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder work ("tobri links");
        const auto archiveBytes = zipWithLinks (work, c.tree, c.zipCommand);
        PayloadArchive archive (archiveBytes.getData(), archiveBytes.getSize());
        ASSERT_TRUE (archive.isValid());

        const auto target = work / "deep/target";
        juce::StringArray failed;
        const auto result = archive.extractTo (target, &failed);
        EXPECT_TRUE (result.failed());
        // Only the offending entry is reported; "inside" must still be written.
        EXPECT_EQ (failed, juce::StringArray (c.refused));
        EXPECT_EQ (target.getChildFile ("inside").loadFileAsString(), "x\n") << "the other entries still unpack";
        EXPECT_FALSE ((work / "outside").exists());
        EXPECT_FALSE (target.getChildFile ("real/through").exists()) << "written through a link";
    }
}

//==============================================================================
namespace
{
    /** A small archive in zip64 form throughout: every size and offset in zip64 extra fields,
        the counts in a zip64 end record, as zip writes past 4 GB or 65,535 entries.
    */
    juce::MemoryBlock makeZip64Archive (const std::vector<std::pair<juce::String, juce::String>>& files)
    {
        juce::MemoryOutputStream out, directory;
        const auto put16 = [] (juce::OutputStream& s, int v) { s.writeShort ((short) v); };
        const auto put32 = [] (juce::OutputStream& s, juce::uint32 v) { s.writeInt ((int) v); };
        const auto put64 = [] (juce::OutputStream& s, juce::uint64 v) { s.writeInt64 ((juce::int64) v); };

        for (auto& [name, text] : files)
        {
            const auto offset = (juce::uint64) out.getPosition();
            const auto crc = PayloadArchive::computeCrc32 (text.toRawUTF8(), text.getNumBytesAsUTF8());
            const auto length = (juce::uint64) text.getNumBytesAsUTF8();

            // Local header per the zip format: version 45, no flags, stored method, CRC, and
            // 0xffffffff in both 32-bit size fields, which sends readers to the zip64 extra field.
            // Its length of 20 is a 4-byte header (id 1, size 16) plus two 8-byte sizes.
            put32 (out, 0x04034b50); put16 (out, 45); put16 (out, 0); put16 (out, 0); put16 (out, 0); put16 (out, 0x21);
            put32 (out, crc); put32 (out, 0xffffffff); put32 (out, 0xffffffff);
            put16 (out, (int) name.getNumBytesAsUTF8()); put16 (out, 20);
            out << name;
            put16 (out, 1); put16 (out, 16); put64 (out, length); put64 (out, length);
            out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());

            // Central header: made by 0x032d, whose high byte 3 marks Unix. The extra length of 28
            // covers a 4-byte header and three 8-byte values (both sizes and the local header
            // offset), and the external attributes hold a regular file with mode 0644.
            put32 (directory, 0x02014b50); put16 (directory, 0x032d); put16 (directory, 45); put16 (directory, 0);
            put16 (directory, 0); put16 (directory, 0); put16 (directory, 0x21);
            put32 (directory, crc); put32 (directory, 0xffffffff); put32 (directory, 0xffffffff);
            put16 (directory, (int) name.getNumBytesAsUTF8()); put16 (directory, 28); put16 (directory, 0);
            put16 (directory, 0); put16 (directory, 0); put32 (directory, 0100644u << 16); put32 (directory, 0xffffffff);
            directory << name;
            put16 (directory, 1); put16 (directory, 24); put64 (directory, length); put64 (directory, length); put64 (directory, offset);
        }

        const auto directoryOffset = (juce::uint64) out.getPosition();
        out.write (directory.getData(), directory.getDataSize());
        const auto end64Offset = (juce::uint64) out.getPosition();

        // Zip64 end record: its remaining size of 44, versions, disk numbers, entry counts,
        // directory size and offset. Then the 20-byte locator pointing at it, then the classic
        // 22-byte end record with every field saturated, which sends readers to the zip64 forms.
        put32 (out, 0x06064b50); put64 (out, 44); put16 (out, 45); put16 (out, 45); put32 (out, 0); put32 (out, 0);
        put64 (out, files.size()); put64 (out, files.size()); put64 (out, directory.getDataSize()); put64 (out, directoryOffset);
        put32 (out, 0x07064b50); put32 (out, 0); put64 (out, end64Offset); put32 (out, 1);
        put32 (out, 0x06054b50); put16 (out, 0); put16 (out, 0); put16 (out, 0xffff); put16 (out, 0xffff);
        put32 (out, 0xffffffff); put32 (out, 0xffffffff); put16 (out, 0);

        return out.getMemoryBlock();
    }
} // namespace

TEST (PayloadArchive, ReadsZip64SizesOffsetsAndCounts)
{
    TemporaryFolder work ("tobri zip64");

    // One made here with every field in zip64 form, and one that zip itself streams as zip64.
    const auto made = makeZip64Archive ({ { "first.txt", "the first file" }, { "folder/second.txt", "and the second" } });
    (work / "made.zip").replaceWithData (made.getData(), made.getSize());
    // zip reading standard input writes an entry named "-" in streamed form, a second shape of
    // zip64 written by zip itself.
    ASSERT_EQ (runProgram ({ "bash", "-c", "cd \"$1\" && printf 'streamed by zip' | zip -q streamed.zip -", "_", work.getFolder().getFullPathName() }), 0);

    juce::String peer;
    // unzip is an independent check that the hand-made archive is well formed.
    EXPECT_EQ (runProgram ({ "unzip", "-t", (work / "made.zip").getFullPathName() }, &peer), 0) << "unzip's view: " << peer;

    struct Case
    {
        const char* archive;
        std::vector<std::pair<const char*, const char*>> expected;
    };

    for (const auto& c : { Case { "made.zip", { { "first.txt", "the first file" }, { "folder/second.txt", "and the second" } } },
                           Case { "streamed.zip", { { "-", "streamed by zip" } } } })
    {
        SCOPED_TRACE (c.archive);
        const auto bytes = readBytes (work / c.archive);
        PayloadArchive archive (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (archive.isValid()) << archive.getOpenResult().getErrorMessage();
        ASSERT_EQ (archive.getEntries().size(), (int) c.expected.size());

        const auto target = work / (juce::String (c.archive) + ".out");
        const auto result = archive.extractTo (target);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

        for (auto& [name, text] : c.expected)
            EXPECT_EQ (target.getChildFile (name).loadFileAsString(), text) << name;
    }

    // A zip64 field cut short is damage, not a size of zero.
    auto damaged = made;
    const auto end = static_cast<juce::uint8*> (damaged.getData()) + damaged.getSize();
    // end - 22 is the classic end record and the 20 before it the locator; 8 bytes into the
    // locator lies the zip64 end record's offset. That record's directory-offset field is 48 bytes
    // in: 4 + 8 + 2 + 2 + 4 + 4 + 8 + 8 + 8.
    const auto directoryOffset = (size_t) juce::ByteOrder::littleEndianInt64 (static_cast<const juce::uint8*> (damaged.getData())
                                                                              + juce::ByteOrder::littleEndianInt64 (end - 22 - 20 + 8) + 48);
    // 46 fixed bytes plus the 9-byte name "first.txt", plus 2 past the extra field's id, reaches
    // its size field; 8 bytes cannot hold the three values that the saturated fields call for.
    static_cast<juce::uint8*> (damaged.getData())[directoryOffset + 46 + 9 + 2] = 8; // the first entry's zip64 field: 8 bytes
    PayloadArchive cut (damaged.getData(), damaged.getSize());
    EXPECT_FALSE (cut.isValid());
}

TEST (PayloadArchive, ReportsProgressByBytesAndStopsCleanlyWhenCancelled)
{
    TemporaryFolder work ("tobri cancel");
    // Six 6,000,000-byte random files are kept stored by -n .bin, and six base64 texts of just
    // over 4,000,000 bytes each are deflated. The total is about 60 MB, well over the 50,000,000
    // checked below.
    ASSERT_EQ (runProgram ({ "bash", "-c",
                             "set -e; cd \"$1\"; mkdir src; for i in 1 2 3 4 5 6; do head -c 6000000 /dev/urandom > src/stored$i.bin; "
                             "head -c 3000000 /dev/urandom | base64 > src/deflated$i.txt; done; cd src; zip -qr -n .bin ../big.zip .",
                             "_", work.getFolder().getFullPathName() }),
               0);
    const auto bytes = readBytes (work / "big.zip");
    PayloadArchive archive (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (archive.isValid());

    // Progress: bytes written so far against all of them, never backwards, ending at the total.
    {
        std::vector<std::pair<juce::uint64, juce::uint64>> reports;
        PayloadArchive::Unpacking unpacking;
        // The callback gets bytes done and total bytes; returning true continues.
        unpacking.shouldContinue = [&reports] (juce::uint64 done, juce::uint64 total)
        {
            reports.emplace_back (done, total);
            return true;
        };

        ASSERT_TRUE (archive.extractTo (work / "whole", unpacking).wasOk());
        ASSERT_FALSE (reports.empty());
        EXPECT_EQ (reports.back().first, reports.back().second);
        EXPECT_GT (reports.back().second, 50000000u);

        // Progress may repeat a value but never goes backwards.
        for (size_t i = 1; i < reports.size(); ++i)
            EXPECT_LE (reports[i - 1].first, reports[i].first);
    }

    // A cancel at the first question: what is there afterwards is whole, and nothing else is.
    for (int threads : { 1, 2 })
    {
        SCOPED_TRACE (threads);
        const auto target = work / ("cancelled" + juce::String (threads));
        PayloadArchive::Unpacking unpacking;
        unpacking.numThreads = threads;
        // Returning false at the first call cancels before any file can be finished.
        unpacking.shouldContinue = [] (juce::uint64, juce::uint64) { return false; };

        EXPECT_TRUE (archive.extractTo (target, unpacking).failed());
        EXPECT_TRUE (unpacking.cancelled);

        // Any file that exists afterwards must equal its counterpart from the whole unpacking, so
        // no partial file survives; if none exist, the loop checks nothing.
        for (auto& file : target.findChildFiles (juce::File::findFiles, true))
            EXPECT_EQ (readBytes (file), readBytes ((work / "whole").getChildFile (file.getRelativePathFrom (target))))
                << file.getFullPathName();
    }
}
