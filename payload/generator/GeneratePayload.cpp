// Writes the demo product's stand-in content: the layout of the real payload (bundles, library,
// mesh, presets and tutorials) with deterministic bytes that compress the way real files do.
// Usage: GeneratePayload <empty-or-missing folder>
// Prints the archive's entries in archive order, folders with a final "/".

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // All stand-ins carry the same fixed time, so that two builds give the same archive.
    constexpr time_t fixedTime = 1557835200; // 2019-05-14 12:00:00 UTC

    struct Random
    {
        explicit Random (uint64_t seed)
            : state (seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull)
        {}

        uint64_t next()
        {
            // The state only ever grows by the same increment, so it is a plain counter; all the
            // scrambling happens on the copy z, which is what gets returned.
            uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }

        // Modulo reduction to 0 .. n - 1, so n must not be zero; a draw of 40 with n = 18 gives 4.
        uint32_t below (uint32_t n) { return (uint32_t) (next() % n); }

        uint64_t state;
    };

    using Bytes = std::vector<unsigned char>;

    /** Machine-code-like bytes: a skewed alphabet of opcodes and zeros, with repeats of recent
        runs, so that deflate gets about 3x, as on real executables.
    */
    Bytes codeLike (size_t size, uint64_t seed, uint32_t repeatChance = 34)
    {
        static const unsigned char opcodes[] = { 0x48, 0x89, 0x8b, 0xe8, 0xff, 0x0f, 0x85, 0x84,
                                                 0xc3, 0x83, 0xc7, 0x45, 0x24, 0x4c, 0x8d, 0x74 };
        Random random (seed);
        Bytes out;
        // With the final size reserved, appending never reallocates, so the back-references taken
        // in the repeat branch always read from the buffer they point into.
        out.reserve (size);

        // Each draw appends either one byte or one run, and the run loop stops at size, so the
        // result is exactly size bytes.
        while (out.size() < size)
        {
            const auto r = random.next();

            // A repeat starts when the draw's low byte is below repeatChance: 34 of 256 (about
            // 13%) by default, 60 (about 23%) for bundle resources, 70 (about 27%) for model.geo.
            // The first 65 bytes are always literal, so there is history to copy from.
            if (out.size() > 64 && (r & 0xff) < repeatChance)
            {
                const auto length = 4 + (size_t) ((r >> 8) % 28);
                const auto window = std::min<size_t> (out.size(), 4096);
                // A run of 4 to 31 bytes copied from 1 to 4096 bytes back, never from before the
                // start of the output.
                const auto distance = 1 + (size_t) ((r >> 16) % window);

                // Bytes are read as they are appended, so a distance shorter than the length
                // repeats a pattern: after "ab", distance 2 and length 6 add "ababab".
                for (size_t i = 0; i < length && out.size() < size; ++i)
                    out.push_back (out[out.size() - distance]);
            }
            else
            {
                // Bits 8 and up pick the byte's class: 0 to 3 a zero (40%), 4 to 6 one of the
                // sixteen listed values (30%), 7 to 9 the draw's bits 24 to 31 (30%).
                const auto kind = (r >> 8) % 10;

                if (kind < 4)
                    out.push_back (0);
                else if (kind < 7)
                    out.push_back (opcodes[(r >> 16) % sizeof (opcodes)]);
                else
                    out.push_back ((unsigned char) (r >> 24));
            }
        }

        return out;
    }

    /** Bytes that no compressor can shrink, as in files that are compressed already. */
    Bytes noise (size_t size, uint64_t seed)
    {
        Random random (seed);
        // Sized and zero-filled first, then every byte is overwritten from its own draw, using
        // bits 32 to 39.
        Bytes out (size);

        for (auto& b : out)
            b = (unsigned char) (random.next() >> 32);

        return out;
    }

    /** Parameter text of the kind presets and descriptors hold. */
    Bytes parameterText (size_t size, uint64_t seed, const char* root)
    {
        // Eighteen names; the below (18) in the format call has to change with this list.
        static const char* const names[] = { "cutoff", "resonance", "attack", "decay", "sustain", "release",
                                             "damping", "stiffness", "tension", "position", "gain", "pan",
                                             "brightness", "size", "material", "strike", "mix", "spread" };
        Random random (seed);
        std::string text = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + ">\n";

        // Keeps adding lines while more than 32 bytes remain; one line is around 50 to 60 bytes,
        // so the last line can run past size before the closing tag is added.
        while (text.size() + 32 < size)
        {
            char line[160];
            // One of a million steps between 0 and 0.999999, printed with six decimals.
            const auto value = (double) random.below (1000000) / 1000000.0;
            std::snprintf (line, sizeof (line), "  <PARAM id=\"%s%u\" value=\"%.6f\" mod=\"%u\"/>\n",
                           names[random.below (18)], random.below (8), value, random.below (4));
            text += line;
        }

        text += std::string ("</") + root + ">\n";
        // Makes the length exactly size, padding with spaces or dropping whatever ran past it.
        text.resize (size, ' ');
        return Bytes (text.begin(), text.end());
    }

    /** 16-bit stereo PCM: a few decaying partials and some noise, the way recorded audio compresses. */
    Bytes audio (size_t size, uint64_t seed)
    {
        Random random (seed);
        Bytes out (size);
        double phase[4] = {}, step[4], amp[4];

        for (int p = 0; p < 4; ++p)
        {
            // Each partial advances 0.002 to about 0.052 radians per frame.
            step[p] = 0.002 + 0.05 * (double) random.below (1000) / 1000.0;
            // Amplitudes run from 1500 to 6499, so four partials peak at 4 * 6499 = 25996; with at
            // most 32 of noise, s stays inside the int16 range before the cast.
            amp[p] = 1500.0 + random.below (5000);
        }

        // One frame is four bytes, two 16-bit channels; when size is not a multiple of 4, the last
        // one to three bytes stay zero.
        for (size_t i = 0; i + 4 <= size; i += 4)
        {
            double s = 0;

            for (int p = 0; p < 4; ++p)
            {
                phase[p] += step[p];
                s += amp[p] * __builtin_sin (phase[p]);
            }

            // Noise from -32 to 31, added to every frame.
            s += (double) (int) random.below (64) - 32.0;
            const auto sample = (int16_t) s;

            // Both channels carry the same sample, each stored little-endian, low byte first.
            for (int channel = 0; channel < 2; ++channel)
            {
                out[i + 2 * (size_t) channel] = (unsigned char) (sample & 0xff);
                out[i + 2 * (size_t) channel + 1] = (unsigned char) ((sample >> 8) & 0xff);
            }
        }

        return out;
    }

    //==============================================================================
    std::string root;
    // Every path created so far, relative to root and in creation order, folders ending in "/";
    // main prints them and stamps their times from this list.
    std::vector<std::string> entries;

    // Reports errno from the call that just failed and exits with 1, apart from the usage error's
    // 2.
    void fail (const std::string& what)
    {
        std::fprintf (stderr, "GeneratePayload: %s: %s\n", what.c_str(), std::strerror (errno));
        std::exit (1);
    }

    void setTime (const std::string& path)
    {
        // Access and modification times both become fixedTime, with zero microseconds.
        const timeval times[2] = { { fixedTime, 0 }, { fixedTime, 0 } };

        if (utimes (path.c_str(), times) != 0)
            fail ("cannot set the time of " + path);
    }

    void folder (const std::string& name)
    {
        const auto path = root + "/" + name;

        // An existing folder is accepted so that a run into a present folder goes on; the chmod
        // that follows also forces 0755 on a folder created earlier with another mode.
        if (mkdir (path.c_str(), 0755) != 0 && errno != EEXIST)
            fail ("cannot create " + path);

        chmod (path.c_str(), 0755);
        entries.push_back (name + "/");
    }

    // fopen with "wb" creates or truncates; a failed open, a short write or a failed close all end
    // in fail. chmod then sets the exact mode; the 0755 default is for executables, and text-like
    // pieces pass 0644.
    void file (const std::string& name, const Bytes& bytes, mode_t mode = 0755)
    {
        const auto path = root + "/" + name;
        auto* f = std::fopen (path.c_str(), "wb");

        if (f == nullptr || std::fwrite (bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose (f) != 0)
            fail ("cannot write " + path);

        chmod (path.c_str(), mode);
        entries.push_back (name);
    }

    // The string's characters without a terminating zero byte.
    Bytes text (const std::string& s) { return Bytes (s.begin(), s.end()); }

    std::string infoPlist (const std::string& identifier, const std::string& packageType)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n<dict>\n"
               "\t<key>CFBundleDevelopmentRegion</key>\n\t<string>English</string>\n"
               "\t<key>CFBundleExecutable</key>\n\t<string>Tobri</string>\n"
               "\t<key>CFBundleIdentifier</key>\n\t<string>com.marquentaudio."
               + identifier + "</string>\n"
                              "\t<key>CFBundleName</key>\n\t<string>Tobri</string>\n"
                              "\t<key>CFBundlePackageType</key>\n\t<string>"
               + packageType + "</string>\n"
                               "\t<key>CFBundleShortVersionString</key>\n\t<string>1.8</string>\n"
                               "\t<key>CFBundleVersion</key>\n\t<string>1.8.2622</string>\n"
                               "\t<key>NSHumanReadableCopyright</key>\n\t<string>Marquent Audio</string>\n"
                               "</dict>\n</plist>\n";
    }

    // Each folder is created before its children, so entries always lists a folder ahead of its
    // contents. The executable uses seed and the resource uses seed + 1 with repeatChance 60, so
    // main's seeds, ten apart, never overlap between bundles.
    void bundle (const std::string& name, const std::string& packageType, size_t executableSize, const std::string& resourceName, size_t resourceSize, uint64_t seed)
    {
        folder (name);
        folder (name + "/Contents");
        file (name + "/Contents/Info.plist", text (infoPlist ("tobri." + packageType, packageType)), 0644);
        folder (name + "/Contents/MacOS");
        file (name + "/Contents/MacOS/Tobri", codeLike (executableSize, seed));
        // Eight bytes: the four-character package type followed by a four-character creator code.
        file (name + "/Contents/PkgInfo", text (packageType + "Tobr"), 0644);
        folder (name + "/Contents/Resources");
        file (name + "/Contents/Resources/" + resourceName, codeLike (resourceSize, seed + 1, 60), 0644);
    }

    void mesh (uint64_t seed)
    {
        struct Kind
        {
            const char* name;
            std::vector<std::string> subfolders;
        };

        // Six kinds holding 17 subfolders between them.
        const Kind kinds[] = { { "Bars", { "Marimba", "Vibraphone", "Glock" } },
                               { "Membranes", { "Large Membranes", "Toms", "Frames" } },
                               { "Plates", { "Thin Plates", "Gongs", "Cymbals" } },
                               { "Shells", { "Bells", "Bowls" } },
                               { "Strings", { "Nylon", "Steel", "Wound" } },
                               { "Tubes", { "Chimes", "Pipes", "Reeds" } } };
        // One generator supplies every size and seed in this function, so adding or removing a
        // draw anywhere changes every later file.
        Random random (seed);
        int descriptors = 0;

        folder ("data/mesh");

        for (auto& kind : kinds)
        {
            const auto kindPath = std::string ("data/mesh/") + kind.name;
            folder (kindPath);
            // An index of 60000 to 79999 incompressible bytes in each kind's folder.
            file (kindPath + "/index.msh", noise (60000 + random.below (20000), random.next()));

            for (auto& sub : kind.subfolders)
            {
                const auto subPath = kindPath + "/" + sub;
                // Only "Large Membranes" and "Thin Plates" contain a space.
                const bool spaced = sub.find (' ') != std::string::npos;
                folder (subPath);

                // Spaced subfolders get m01.msh to m11.msh, the others m01.msh to m03.msh.
                const int meshes = spaced ? 11 : 3;

                for (int m = 0; m < meshes; ++m)
                {
                    char fileName[32];
                    std::snprintf (fileName, sizeof (fileName), "/m%02d.msh", m + 1);
                    // The conditional takes the whole sum, so spaced meshes are exactly 50000
                    // bytes and make no size draw, while the others are 60000 to 99999 bytes.
                    file (subPath + fileName, noise (spaced ? 50000 : 60000 + random.below (40000), random.next()));
                }

                // There are exactly 15 subfolders without a space, so the cap equals the count and
                // each of them gets a model.geo of 1550000 to 1749999 bytes.
                if (! spaced && descriptors < 15)
                {
                    ++descriptors;
                    file (subPath + "/model.geo", codeLike (1550000 + random.below (200000), random.next(), 70));
                }
            }
        }

        // Written after the loops, so it comes last among the mesh entries although its folder was
        // listed much earlier.
        file ("data/mesh/Plates/Thin Plates/read me.msh", noise (30000, random.next()));
    }

    void presets (uint64_t seed)
    {
        static const char* const families[] = { "Bell", "Bowl", "Chime", "Drum", "Gong", "Harp",
                                                "Kalimba", "Marimba", "Pad", "Pluck", "Tine", "Wood" };
        Random random (seed);
        folder ("data/presets");

        // 276 = 12 * 23: i % 12 picks the family and i / 12 + 1 the number, so i = 13 gives
        // Bowl_002.tqx. The entries run Bell_001 through Wood_001, then Bell_002.
        for (int i = 0; i < 276; ++i)
        {
            char name[64];
            std::snprintf (name, sizeof (name), "data/presets/%s_%03d.tqx", families[i % 12], i / 12 + 1);
            // Each preset is 22500 to 42499 bytes of parameter text.
            file (name, parameterText (22500 + random.below (20000), random.next(), "TobriPreset"));
        }
    }

    void tutorials (uint64_t seed)
    {
        Random random (seed);
        folder ("data/tutorials");

        const char* const texts[] = { "01 Getting Started.txt", "02 Exciters and Resonators.txt",
                                      "03 Working with Mesh.txt", "04 Presets and Banks.txt" };
        const char* const sounds[] = { "Demo Bell Sweep.wav", "Demo Gong Roll.wav", "Demo Marimba Run.wav",
                                       "Demo Plate Swell.wav", "Demo Tube Pad.wav" };

        // Four text tutorials of 6000 to 9999 bytes, each with mode 0755.
        for (auto* name : texts)
            file (std::string ("data/tutorials/") + name,
                  parameterText (6000 + random.below (4000), random.next(), "Tutorial"), 0755);

        int index = 0;

        // Sounds of 800000 to 999999 bytes. index++ compares the old value, so only the third,
        // Demo Marimba Run.wav, gets 0777.
        for (auto* name : sounds)
            file (std::string ("data/tutorials/") + name, audio (800000 + random.below (200000), random.next()),
                  index++ == 2 ? 0777 : 0755);
    }
} // namespace

int main (int argc, char* argv[])
{
    // Exactly one argument, the output folder; anything else exits with 2.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: GeneratePayload <folder>\n");
        return 2;
    }

    root = argv[1];
    // A zero umask keeps mkdir's 0755 from being narrowed; files get their final modes from chmod
    // in any case.
    umask (0);

    // An existing folder is accepted here; nothing checks that it is empty.
    if (mkdir (root.c_str(), 0755) != 0 && errno != EEXIST)
        fail ("cannot create " + root);

    // Distinct seeds per part (1, 10, 20, 30, 40, 50, 60, 70) keep every part's bytes independent
    // of the others.
    file ("libipp_tqx.dylib", codeLike (12475600, 1));
    bundle ("Tobri.app", "APPL", 9800000, "tobriIcon.icns", 180000, 10);
    bundle ("Tobri.component", "BNDL", 8100000, "Tobri.rsrc", 2400, 20);
    bundle ("Tobri.vst", "BNDL", 8000000, "tobriIcon.icns", 180000, 30);
    // installScript.sh is added by the build, from the source tree.
    entries.push_back ("installScript.sh");
    folder ("data");
    // A 6148-byte .DS_Store, written with mode 0644.
    file ("data/.DS_Store", codeLike (6148, 40), 0644);
    mesh (50);
    presets (60);
    tutorials (70);

    // Times are set only after everything is written, because adding an entry to a folder changes
    // that folder's modification time. installScript.sh is skipped since nothing here creates it,
    // and a folder entry loses its trailing "/" to give the path.
    for (auto& entry : entries)
    {
        if (entry != "installScript.sh")
            setTime (root + "/" + (entry.back() == '/' ? entry.substr (0, entry.size() - 1) : entry));

        std::printf ("%s\n", entry.c_str());
    }

    return 0;
}
