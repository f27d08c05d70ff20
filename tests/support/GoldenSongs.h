#pragma once
// Reference songs whose 16-bit renders are kept as golden digests, so that
// work on the speed of the song path can prove that not one output bit
// changed. The inputs are made by sox with fixed seeds in a temporary
// folder: tones and noise, mono and stereo, at 22.05, 44.1 and 48 kHz, one of
// them long enough to be read block by block, one 8-bit. The songs have 16
// tracks of boxes at speeds 0.5 to 2 that wrap past their sample's end, every
// built-in effect on boxes and tracks with automation (also outside the knob
// ranges), and a looping player render with preview boxes. Then everyday
// material: 48 kHz samples in boxes stretched by odd ratios (0.93, 1.37)
// under "Volume / Panning" at common settings and with envelopes, and
// sixteen tracks playing one sample read block by block, each from its own
// place, offline and through the player.
//
// Each render is digested with SHA-256 as a whole and per block of output
// frames, so a mismatch names the first block that differs.
//
// Threads: the test's own. Owns its sample pool and the plug-in system set-up
// for its lifetime; only one may exist at a time.

#include "samples/SamplePool.h"

#include <cstdint>
#include <string>
#include <vector>

struct GoldenDigest {
    std::string name;                   // song and render kind, e.g. "effects/offline"
    std::uint64_t frames = 0;           // 16-bit stereo frames rendered
    std::string sha256;                 // of the whole render, little-endian samples
    std::vector<std::string> blocks;    // first 16 hex digits of each block's SHA-256
};

class GoldenSongs {
public:
    GoldenSongs();
    ~GoldenSongs();
    GoldenSongs(const GoldenSongs&) = delete;
    GoldenSongs& operator=(const GoldenSongs&) = delete;

    // False (with `failure` saying why) when sox or the set-up failed.
    [[nodiscard]] bool ready() const { return failure.empty(); }
    std::string failure;

    // SHA-256 of every generated input file, "name sha" per entry: renders are
    // comparable only when the inputs are the same bytes.
    [[nodiscard]] std::vector<GoldenDigest> inputDigests() const;
    // Every reference render.
    [[nodiscard]] std::vector<GoldenDigest> renderAll();

    // The golden file's text form and its reading (false on a malformed file).
    static std::string format(const std::vector<GoldenDigest>& inputs, const std::vector<GoldenDigest>& renders);
    [[nodiscard]] static bool parse(const std::string& text, std::vector<GoldenDigest>& inputs,
                                    std::vector<GoldenDigest>& renders);

    // Where the golden file lives in the source tree.
    static constexpr const char* FILE_NAME = "tests/golden/renders.txt";

private:
    struct Input {
        std::string name;
        std::string path;
        Sample* sample = nullptr;
    };
    bool makeInput(const std::string& name, const std::string& soxArguments);

    std::string folder;
    SamplePool pool;
    bool poolReady = false;
    bool pluginsReady = false;
    std::vector<Input> inputs;
};
