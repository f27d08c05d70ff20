/*
 * Builds small songs from a seeded number sequence and sox-made samples, renders them, and reduces
 * the 16-bit output to SHA-256 digests that can be written as text and read back. The constructor
 * prepares a temporary folder, the sample pool, the plug-in system and the inputs, and the
 * destructor takes them down again. In between, renderAll builds one song at a time and sends it
 * through an offline or a player render, each feeding a Digester block by block. Trouble is
 * gathered in the shared failure text, and ready() is asked before each stage that depends on the
 * earlier ones. The order of inputs, effects and random draws all shapes the songs, so changing it
 * changes the digests.
 */
#include "support/GoldenSongs.h"

#include "support/Sha256.h"

#include "core/AudioSpan.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/TimeList.h"
#include "engine/PlayerMixer.h"
#include "engine/SongRenderer.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "samples/Sample.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// In frames: 0.2 s at 44100 Hz. A render of 3 * 44100 frames is exactly 15 blocks, while 7 * 22050
// frames makes 17 full blocks and a last one of 4410.
constexpr std::uint32_t BLOCK = 8820;  // the song player's default buffer
constexpr int TRACKS = 16;
constexpr int BOXES_PER_TRACK = 6;
// Hex digits kept of each block's SHA-256, that is 64 bits. They only help to find the block that
// differs; the whole render keeps its full digest.
constexpr std::size_t BLOCK_DIGEST_DIGITS = 16;

// A fixed pseudo-random sequence, so every machine builds the same songs.
class Lcg {
public:
    // Each draw moves the state on, so adding, removing or reordering one draw while building a
    // song changes everything drawn after it.
    explicit Lcg(std::uint32_t seed) : state(seed) {}
    std::uint32_t next()
    {
        // Unsigned arithmetic wraps modulo 2^32 by definition. The shift drops the low 8 bits and
        // leaves a 24-bit result.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // 16777216 is 2^24, so the result runs from 0 up to but never reaching 1, and a double holds
    // it exactly.
    double unit() { return double(next()) / 16777216.0; }
    // Gives 0 to n - 1; n must be positive, since zero would divide by zero.
    int below(int n) { return int(next() % std::uint32_t(n)); }

private:
    std::uint32_t state;
};

// Digests of one render, one block per add().
class Digester {
public:
    explicit Digester(std::string name)
    {
        digest.name = std::move(name);
        // For looking at a render: MARVANE_GOLDEN_DUMP=<folder> keeps each as raw 16-bit stereo.
        if (const char* dump = std::getenv("MARVANE_GOLDEN_DUMP")) {
            // A copy, so the digest keeps its slash while the file name loses it:
            // "speeds/player-loop" is dumped as "speeds-player-loop.raw" and needs no subfolder.
            std::string file = digest.name;
            for (char& c : file)
                if (c == '/')
                    c = '-';
            // If the file cannot be opened, is_open() stays false in add() and the render is
            // digested without a dump.
            raw.open(std::string(dump) + "/" + file + ".raw", std::ios::binary | std::ios::trunc);
        }
    }
    // Takes interleaved stereo, so samples must hold frames * 2 values. The whole-render digest
    // does not depend on how the output is cut into blocks; the block digests do.
    void add(const std::int16_t* samples, std::uint32_t frames)
    {
        // Two channels of two bytes each make four bytes per frame.
        std::vector<std::uint8_t> bytes(std::size_t(frames) * 4);
        for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i) {
            // The low byte goes first whatever the byte order of the machine, so digests compare
            // across machines. For example -2 becomes 0xFFFE and is stored as FE, FF.
            const auto v = static_cast<std::uint16_t>(samples[i]);
            bytes[2 * i] = std::uint8_t(v & 0xFF);
            bytes[2 * i + 1] = std::uint8_t(v >> 8);
        }
        if (raw.is_open())
            raw.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        whole.add(bytes);
        // A fresh hash for every block, so one differing block does not alter the digests of those
        // after it.
        Sha256 part;
        part.add(bytes);
        digest.blocks.push_back(part.hex().substr(0, BLOCK_DIGEST_DIGITS));
        digest.frames += frames;
    }
    // Call it after the last add(); the block digests and the frame count have been gathered by
    // then, and only the whole digest is still to be filled in.
    GoldenDigest finish()
    {
        digest.sha256 = whole.hex();
        return digest;
    }

private:
    GoldenDigest digest;
    Sha256 whole;
    std::ofstream raw;
};

// Plain keeps every sample at ratio 1.0 and Speeds varies the ratio, both without effects. Effects
// and Volume vary the ratio too and add effect chains to boxes and tracks.
enum class SongKind { Plain, Speeds, Effects, Volume };

struct Effects {
    std::vector<EffectRecord*> all;  // every built-in effect, in slot order
    // The "Volume / Panning" record, looked up by the same name as the first entry of all.
    EffectRecord* volume = nullptr;
};

// Two in ten results lie outside the range. For a knob from 0 to 100 they are 120 and -21; the
// rest fall between the two ends.
float knobValue(Lcg& rng, const KnobRange& range)
{
    const float span = range.max - range.min;
    switch (rng.below(10)) {
    case 0:
        return range.max + span * 0.2f;  // outside the range: the effect clamps
    case 1:
        // The extra 1 keeps the value below the minimum even when the range has no width.
        return range.min - span * 0.2f - 1.0f;
    default:
        return range.min + float(rng.unit()) * span;
    }
}

// Base values and 0 to 3 points on every knob; value controls where the
// effect has them.
void automate(EffectInstance* instance, Lcg& rng, double length)
{
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k) {
        const KnobRange range = instance->knobRanges[k];
        // The base value is drawn for each knob, also for those that get no points below.
        instance->envelopes[k].value = knobValue(rng, range);
        const int points = rng.below(4);
        double lastTime = 0.0;
        // The times are drawn at random, so points are inserted in no particular order. For the
        // first point the test of p stops before the one-in-five draw, as there is no earlier time
        // to repeat.
        for (int p = 0; p < points; ++p) {
            // Now and then two points at one time.
            const double time = (p > 0 && rng.below(5) == 0) ? lastTime : rng.unit() * length;
            (void)insertAutomationPoint(instance, k, time, knobValue(rng, range));
            lastTime = time;
        }
    }
    // These two effects also get a value control: 0 or 1 for the first, and from 1 up to 3 for the
    // second.
    const std::string name = instance->effect->name;
    if (name == "Resonance filter")
        instance->values[0] = float(rng.below(2));
    else if (name == "High cutoff filter")
        instance->values[0] = 1.0f + float(rng.unit()) * 2.0f;
}

// Returns null when there is no effect or no instance could be made, so callers test the result
// before setting knobs.
EffectInstance* addEffect(EffectInstance** chain, EffectRecord* effect)
{
    if (!effect)
        return nullptr;
    // The open hook is optional, and where present it runs before an instance is made. The
    // instance is switched on only once it is in the chain.
    if (effect->open)
        effect->open();
    EffectInstance* instance = createEffectInstance(effect, chain);
    if (instance)
        (void)setEffectInstanceActive(instance, true);
    return instance;
}

// "Volume / Panning" with fixed or automated values: the common, constant
// case, the edges of both knobs, values outside them and NaN.
void addVolumePanning(EffectInstance** chain, EffectRecord* volume, Lcg& rng, double length)
{
    EffectInstance* instance = addEffect(chain, volume);
    if (!instance)
        return;
    // Knob 0 is the volume and knob 1 the pan. The repeated entries are weights: 100 fills three
    // of the eight volume places, so it comes up most often.
    constexpr std::array<float, 8> volumes{100.0f, 0.0f, 37.5f, 100.0f, 150.0f, -5.0f, 71.25f, 100.0f};
    constexpr std::array<float, 8> pans{0.0f, -100.0f, 100.0f, 33.3f, 250.0f, -12.5f, 0.0f, -100.0f};
    instance->envelopes[0].value = volumes[std::size_t(rng.below(8))];
    instance->envelopes[1].value = pans[std::size_t(rng.below(8))];
    // About one instance in sixteen gets NaN, in either the volume or the pan but not both.
    if (rng.below(16) == 0)
        instance->envelopes[rng.below(2)].value = std::numeric_limits<float>::quiet_NaN();
    // Half of the instances get one to three volume points, and independently a quarter get a
    // single pan point.
    if (rng.below(2) == 0)
        for (int p = rng.below(3) + 1; p > 0; --p)
            (void)insertAutomationPoint(instance, 0, rng.unit() * length, knobValue(rng, instance->knobRanges[0]));
    if (rng.below(4) == 0)
        (void)insertAutomationPoint(instance, 1, rng.unit() * length, knobValue(rng, instance->knobRanges[1]));
}

// Everyday material: 48 kHz samples, odd stretch ratios and "Volume /
// Panning" at common settings, constant and automated. `samples` are the
// 48 kHz inputs first, then others.
void addEverydayVolume(EffectInstance** chain, EffectRecord* volume, int setting, double length)
{
    EffectInstance* instance = addEffect(chain, volume);
    if (!instance)
        return;
    constexpr std::array<std::array<float, 2>, 5> settings{{{80.0f, 30.0f}, {100.0f, 0.0f}, {55.0f, -70.0f},
                                                              {120.0f, 10.0f}, {64.0f, 30.0f}}};
    // One number makes two choices: setting modulo 5 picks the volume and pan pair, and setting
    // modulo 3 decides on automation. Setting 5 gives 80 and 30 with an envelope, setting 7 gives
    // 55 and -70 held constant. It must not be negative.
    const auto& knobs = settings[std::size_t(setting) % settings.size()];
    instance->envelopes[0].value = knobs[0];
    instance->envelopes[1].value = knobs[1];
    if (setting % 3 == 2) {
        // An envelope: a fade in, a dip and a swell, the pan moving once.
        (void)insertAutomationPoint(instance, 0, length * 0.2, 90.0f);
        (void)insertAutomationPoint(instance, 0, length * 0.55, 35.0f);
        (void)insertAutomationPoint(instance, 0, length * 0.9, 100.0f);
        (void)insertAutomationPoint(instance, 1, length * 0.5, -40.0f);
    }
}

// Owns a song together with the effect instances hung on its boxes and tracks.
struct BuiltSong {
    Song song;
    // This body runs before the song member is destroyed, so the box lists can still be walked to
    // reach each chain. The plug-in system must still be up at that point, which is why songs live
    // in scopes inside renderAll.
    ~BuiltSong()
    {
        for (Track& track : song.tracks) {
            for (TimedItem* box = track.first(); box; box = box->nextInTrack)
                destroyEffectList(&box->effectChain);
            destroyEffectList(&track.effectChain);
        }
    }
};

// The samples must not be empty, and for the Effects kind neither may fx.all, since both sizes are
// used as divisors. Boxes take their samples by a fixed pattern and their times, ratios and
// offsets from the seed.
std::unique_ptr<BuiltSong> buildSong(SongKind kind, const std::vector<Sample*>& samples, const Effects& fx,
                                     std::uint32_t seed)
{
    auto built = std::make_unique<BuiltSong>();
    Song& song = built->song;
    Lcg rng(seed);
    constexpr std::array<double, 7> ratios{0.5, 0.62, 0.75, 1.0, 1.25, 1.5, 2.0};
    // Below the default gain: sixteen tracks would otherwise spend most of
    // the render in the soft clipper.
    song.gainQ15 = kind == SongKind::Effects ? 5000 : 6000;
    for (int t = 0; t < TRACKS; ++t) {
        Track& track = song.tracks[std::size_t(t)];
        for (int b = 0; b < BOXES_PER_TRACK; ++b) {
            // Steps through the samples without a random draw, so each gets used. With seven
            // samples, track 2 and box 1 give 13 % 7, the last one.
            Sample* sample = samples[std::size_t(t * 5 + b * 3) % samples.size()];
            const double duration = sample->functions.getDuration(sample);
            const double ratio = kind == SongKind::Plain ? 1.0 : ratios[std::size_t(rng.below(7))];
            // Boxes begin about 0.55 s apart with up to 0.1 s of shift, so the sixth starts
            // between 2.75 and 2.85 s.
            const double start = b * 0.55 + 0.1 * rng.unit();
            // One box only: the third on the last track.
            const bool saturating = kind == SongKind::Volume && t == TRACKS - 1 && b == 2;
            // Often past the next box's start; the saturating box is short.
            const double length = saturating ? 0.12 : 0.3 + 0.9 * rng.unit();
            auto* box = new SampleBox;
            box->sample = sample;
            // Holds the sample's duration divided by the ratio: 1.5 s at ratio 0.75 gives 2.0, and
            // ratio 1.0 gives the duration itself.
            box->speed = duration / ratio;
            box->offset = rng.unit() * duration * 0.9;  // with the ratio, often wraps
            (void)box->start.setSeconds(start);
            (void)box->end.setSeconds(start + length);
            // A refused box is still owned here, so it is deleted and gets no effects. The draws
            // made for it stay used.
            if (!track.insert(box)) {
                delete box;
                continue;
            }
            if (kind == SongKind::Effects) {
                // One or two effects per box, the higher index first. With eleven effects, track 1
                // and box 1 start from 12 % 11, the second in the list. Automation runs over 1.2
                // times the box length, so some points can fall after its end.
                for (int i = rng.below(2); i >= 0; --i)
                    if (EffectInstance* instance =
                            addEffect(&box->effectChain, fx.all[std::size_t(t * 7 + b * 5 + i) % fx.all.size()]))
                        automate(instance, rng, length * 1.2);
                if (rng.below(3) == 0)
                    addVolumePanning(&box->effectChain, fx.volume, rng, length);
            } else if (kind == SongKind::Volume) {
                if (saturating) {
                    // Doubling the left side again and again until the 32-bit
                    // conversion saturates (and the track sum wraps).
                    for (int i = 0; i < 18; ++i)
                        if (EffectInstance* instance = addEffect(&box->effectChain, fx.volume))
                            instance->envelopes[1].value = -100.0f;
                    // Skips the random settings below, leaving this box with only its hard-left
                    // chain.
                    continue;
                }
                addVolumePanning(&box->effectChain, fx.volume, rng, length);
                // A quarter of the boxes get a second instance after the first in the same chain.
                if (rng.below(4) == 0)
                    addVolumePanning(&box->effectChain, fx.volume, rng, length);
            }
        }
        if (kind == SongKind::Effects) {
            // Track chains use times from the start of the song, here up to 3.5 s, the length of
            // the longest offline render of this kind.
            if (EffectInstance* instance = addEffect(&track.effectChain, fx.all[std::size_t(t * 3) % fx.all.size()]))
                automate(instance, rng, 3.5);
            if (t % 2 == 0)
                addVolumePanning(&track.effectChain, fx.volume, rng, 3.5);
        } else if (kind == SongKind::Volume) {
            addVolumePanning(&track.effectChain, fx.volume, rng, 3.0);
            // One track is switched off though it has boxes and effects like the others.
            if (t == 3)
                track.on = false;
        }
    }
    return built;
}

std::unique_ptr<BuiltSong> buildEverydaySong(const std::vector<Sample*>& samples, EffectRecord* volume,
                                             std::uint32_t seed)
{
    auto built = std::make_unique<BuiltSong>();
    Song& song = built->song;
    Lcg rng(seed);
    // 0.93 and 1.37 stand twice, so each is drawn twice as often as 1.0 or 1.12.
    constexpr std::array<double, 6> ratios{0.93, 1.37, 1.0, 0.93, 1.37, 1.12};
    song.gainQ15 = 6000;
    for (int t = 0; t < TRACKS; ++t) {
        Track& track = song.tracks[std::size_t(t)];
        for (int b = 0; b < 5; ++b) {
            // Mostly the 48 kHz samples (the first three).
            const int pick = rng.below(8);
            // Picks 0 to 5 fall on the first three samples, twice each; 6 gives index 3 and 7
            // gives index 4. The outer remainder keeps the index in range for a shorter list.
            Sample* sample = samples[std::size_t(pick < 6 ? pick % 3 : 3 + pick % 2) % samples.size()];
            const double duration = sample->functions.getDuration(sample);
            const double ratio = ratios[std::size_t(rng.below(int(ratios.size())))];
            const double start = b * 0.65 + 0.1 * rng.unit();
            const double length = 0.4 + 0.8 * rng.unit();
            auto* box = new SampleBox;
            box->sample = sample;
            box->speed = duration / ratio;
            box->offset = rng.unit() * duration * 0.9;
            (void)box->start.setSeconds(start);
            (void)box->end.setSeconds(start + length);
            if (!track.insert(box)) {
                delete box;
                continue;
            }
            // One box in five stays without effects.
            if (rng.below(5) != 0)
                addEverydayVolume(&box->effectChain, volume, rng.below(5), length);
        }
        // The eight even tracks use settings 0 to 7. Of these 2 and 5 are automated, so tracks 4
        // and 10 have moving knobs.
        if (t % 2 == 0)
            addEverydayVolume(&track.effectChain, volume, t / 2, 3.0);
    }
    return built;
}

// Sixteen tracks playing one sample that is read block by block, each from
// its own place (one of them across the sample's end), some stretched.
std::unique_ptr<BuiltSong> buildOneLongSampleSong(Sample* sample, EffectRecord* volume)
{
    auto built = std::make_unique<BuiltSong>();
    Song& song = built->song;
    song.gainQ15 = 6000;
    const double duration = sample->functions.getDuration(sample);
    constexpr std::array<double, 4> ratios{1.0, 1.37, 1.0, 0.93};
    for (int t = 0; t < TRACKS; ++t) {
        // The second box starts exactly where the first ends, and each track begins 0.02 s after
        // the one before it.
        for (int b = 0; b < 2; ++b) {
            auto* box = new SampleBox;
            box->sample = sample;
            box->speed = duration / ratios[std::size_t(t % 4)];
            // Track 5 starts 0.8 s before the end of the sample, less than its box's 1.55 s. The
            // remainder keeps all other offsets at least 3 s from the end, so the sample must be
            // longer than 3 s.
            box->offset = t == 5 ? duration - 0.8 : std::fmod(1.37 * t + 9.1 * b, duration - 3.0);
            (void)box->start.setSeconds(0.02 * t + 1.55 * b);
            (void)box->end.setSeconds(0.02 * t + 1.55 * (b + 1));
            if (!song.tracks[std::size_t(t)].insert(box)) {
                delete box;
                continue;
            }
            if (t % 3 == 0)
                addEverydayVolume(&box->effectChain, volume, t + b, 1.55);
        }
    }
    return built;
}

// Renders frames frames from start in one straight run; the digest gets one entry per block, the
// last of which may be short.
GoldenDigest renderOffline(const std::string& name, Song& song, std::uint32_t block, std::int64_t start,
                           std::int64_t frames)
{
    Digester digester(name);
    SongRenderer renderer(block, &song);
    std::vector<std::int16_t> pcm(std::size_t(block) * 2);
    renderer.setPosition(start);
    for (std::int64_t pos = start; pos < start + frames;) {
        // Cuts the last block to what is left, so exactly the requested number of frames is mixed
        // and hashed.
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(block, start + frames - pos));
        renderer.mixTracks(pos, 0, static_cast<std::int32_t>(n), AUDIO_BLOCK_OFFLINE);
        (void)renderer.convertRange(0, n, pcm.data(), AudioSpan(2, 2, 44100, n));
        digester.add(pcm.data(), n);
        pos += n;
    }
    return digester.finish();
}

// Renders through the mixer the player uses, from position 0, a set number of blocks. A preview
// sample, if given, sounds from 0.4 to 2.6 s beside the song; null leaves it out.
GoldenDigest renderPlayer(const std::string& name, Song& song, std::uint32_t block, int blocks, Sample* preview)
{
    Digester digester(name);
    PlayerMixer mixer(block, &song);
    if (preview) {
        auto* box = new SampleBox;
        box->sample = preview;
        box->speed = preview->functions.getDuration(preview);
        (void)box->start.setSeconds(0.4);
        (void)box->end.setSeconds(2.6);
        // As with tracks, a box that is not accepted is still owned here.
        if (!mixer.previewBoxes->insert(box))
            delete box;
    }
    std::vector<std::int16_t> pcm(std::size_t(block) * 2);
    mixer.setPosition(0);
    for (int i = 0; i < blocks; ++i) {
        // The mixer's own frame count decides how much is converted and hashed. The buffer has
        // room for block frames, so the count must not exceed that.
        mixer.render(block);
        (void)mixer.convertRange(0, mixer.frames, pcm.data(), AudioSpan(2, 2, 44100, mixer.frames));
        digester.add(pcm.data(), mixer.frames);
    }
    mixer.stop();
    return digester.finish();
}

// A file that cannot be opened reads as empty and yields the digest of no bytes, not an error.
std::string fileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Sha256 sha;
    sha.add({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return sha.hex();
}

}  // namespace

GoldenSongs::GoldenSongs()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string. On failure it
    // returns null and folder stays empty.
    std::string pattern = (std::filesystem::temp_directory_path() / "marvane-golden-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
        folder = made;
    if (folder.empty()) {
        failure = "no temporary folder";
        return;
    }
    // Set before the pool and the plug-ins start, so both come up with the temporary folder as
    // program folder.
    setProgramFolder(folder);
    poolReady = pool.init();
    PluginSetup setup;
    // Nothing creates this folder, so no plug-ins are found there and only the built-in effects
    // remain.
    setup.pluginFolder = folder + "/none";
    pluginsReady = pluginSystem().setUp(setup);
    if (!poolReady || !pluginsReady) {
        failure = "sample pool or plug-in system not set up";
        return;
    }
    // -R: the same noise on every run; -D: no dither.
    const bool made =
        makeInput("m22", "-r 22050 -c 1 -b 16 {} synth 2.0 sine 300-900 synth 2.0 whitenoise mix gain -14") &&
        makeInput("s44", "-r 44100 -c 2 -b 16 {} synth 1.5 square 220 pinknoise gain -9") &&
        makeInput("s48", "-r 48000 -c 2 -b 16 {} synth 1.3 triangle 150 brownnoise gain -6") &&
        makeInput("m44", "-r 44100 -c 1 -b 16 {} synth 1.1 pluck 330 gain -3") &&
        makeInput("m48x8", "-r 48000 -c 1 -b 8 {} synth 0.9 sine 1000 synth 0.9 whitenoise mix gain -10") &&
        makeInput("s22", "-r 22050 -c 2 -b 16 {} synth 1.7 sine 440 sine 660 gain -8") &&
        makeInput("long48", "-r 48000 -c 2 -b 16 {} synth 23 sine 100-2000 synth 23 pinknoise mix gain -12") &&
        makeInput("m48", "-r 48000 -c 1 -b 16 {} synth 2.5 sawtooth 110 synth 2.5 pinknoise mix gain -9");
    // The chain above stops at the first input that fails, and makeInput has then stored a more
    // exact message, which is kept.
    if (!made && failure.empty())
        failure = "sox failed";
}

// Undoes the constructor in reverse: the samples go back while the pool still runs, then the
// plug-ins and the pool stop, and the files go last. The flags skip whatever did not come up.
GoldenSongs::~GoldenSongs()
{
    for (Input& input : inputs)
        if (input.sample)
            (void)pool.deleteIfUnlisted(input.sample);
    if (pluginsReady)
        pluginSystem().shutDown();
    if (poolReady)
        pool.shutdown();
    setProgramFolder("");
    // With an error code, a file that cannot be removed does not throw out of the destructor.
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::remove_all(folder, ignored);
}

// Adds to inputs only when sox succeeded and the pool opened the file, so every listed input has a
// sample. The order of calls fixes the indices that renderAll uses.
bool GoldenSongs::makeInput(const std::string& name, const std::string& soxArguments)
{
    Input input;
    input.name = name;
    input.path = folder + "/" + name + ".wav";
    std::string arguments = soxArguments;
    // The arguments must contain {}, or replace throws. The quotes keep a folder name with spaces
    // as one word for the shell.
    arguments.replace(arguments.find("{}"), 2, "'" + input.path + "'");
    const std::string command = "sox -R -D -n " + arguments + " 2>/dev/null";
    // Non-zero also when the shell finds no sox, which then fails like a bad argument.
    if (std::system(command.c_str()) != 0) {
        failure = "sox failed: " + command;
        return false;
    }
    std::int32_t error = 0;
    input.sample = pool.openSample(input.path, false, &error, false);
    if (!input.sample) {
        failure = "cannot open " + input.path;
        return false;
    }
    inputs.push_back(input);
    return true;
}

// Hashes the files themselves, so a difference here points to sox rather than to the renderer.
// They must still be in the temporary folder.
std::vector<GoldenDigest> GoldenSongs::inputDigests() const
{
    std::vector<GoldenDigest> out;
    for (const Input& input : inputs) {
        GoldenDigest digest;
        digest.name = input.name;
        digest.sha256 = fileDigest(input.path);
        out.push_back(digest);
    }
    return out;
}

std::vector<GoldenDigest> GoldenSongs::renderAll()
{
    std::vector<GoldenDigest> out;
    if (!ready())
        return out;
    // The first seven inputs make the first songs; the later ones join the
    // later songs, so the earlier songs stay as they were.
    std::vector<Sample*> samples;
    for (std::size_t i = 0; i < inputs.size() && i < 7; ++i)
        samples.push_back(inputs[i].sample);
    // Looks up by name, so the later songs do not depend on list positions; gives null for an
    // unknown name.
    auto input = [this](const char* name) -> Sample* {
        for (const Input& in : inputs)
            if (in.name == name)
                return in.sample;
        return nullptr;
    };
    Effects fx;
    for (const char* name : {"Volume / Panning", "Distortion", "Resonance filter", "High cutoff filter", "Echo",
                             "Phaser", "Reverb", "Manual Phaser", "Chorus", "Vibrato", "Equalizer"}) {
        if (EffectRecord* record = pluginSystem().findEffectByName(name))
            fx.all.push_back(record);
        else
            failure += std::string("no effect \"") + name + "\"; ";
    }
    fx.volume = pluginSystem().findEffectByName("Volume / Panning");
    if (!ready())
        return out;

    {
        // Each song lives in its own scope, so it and its effect instances are gone before the
        // next is built.
        auto plain = buildSong(SongKind::Plain, samples, fx, 101);
        out.push_back(renderOffline("plain/offline", plain->song, BLOCK, 0, 3 * 44100));
    }
    {
        auto speeds = buildSong(SongKind::Speeds, samples, fx, 202);
        out.push_back(renderOffline("speeds/offline", speeds->song, BLOCK, 0, 3 * 44100));
        Song& song = speeds->song;
        // The loop is switched on only after the offline render, which sees the song without it.
        // Fourteen blocks last 2.8 s, enough to pass the right marker at 2.1 s.
        song.loopOn = true;
        (void)song.leftMarker.setSeconds(0.7);
        (void)song.rightMarker.setSeconds(2.1);
        out.push_back(renderPlayer("speeds/player-loop", song, BLOCK, 14, samples[0]));
    }
    {
        auto effects = buildSong(SongKind::Effects, samples, fx, 303);
        out.push_back(renderOffline("effects/offline", effects->song, BLOCK, 0, 7 * 22050));
        // The same song from 1 s on in blocks of half the size, 20 of them, on the same effect
        // instances as the render before.
        out.push_back(renderOffline("effects/offline-4410-from-1s", effects->song, 4410, 44100, 2 * 44100));
        Song& song = effects->song;
        song.loopOn = true;
        (void)song.leftMarker.setSeconds(1.0);
        (void)song.rightMarker.setSeconds(1.9);
        out.push_back(renderPlayer("effects/player-loop-1234", song, 1234, 40, samples[4]));
    }
    {
        auto volume = buildSong(SongKind::Volume, samples, fx, 404);
        out.push_back(renderOffline("volume/offline", volume->song, BLOCK, 0, 3 * 44100));
        Song& song = volume->song;
        song.loopOn = true;
        (void)song.leftMarker.setSeconds(0.25);
        (void)song.rightMarker.setSeconds(1.5);
        out.push_back(renderPlayer("volume/player-loop", song, BLOCK, 12, nullptr));
    }
    // Checked before building, since the builders use each sample without a null test. If one is
    // missing, the eight renders made so far are still returned, so callers need ready() to know
    // the list is whole.
    for (const char* name : {"s48", "m48", "m48x8", "s44", "m22", "long48"})
        if (!input(name))
            failure += std::string("no input ") + name + "; ";
    if (!ready())
        return out;
    {
        const std::vector<Sample*> everydaySamples{input("s48"), input("m48"), input("m48x8"), input("s44"),
                                                   input("m22")};
        auto everyday = buildEverydaySong(everydaySamples, fx.volume, 505);
        out.push_back(renderOffline("everyday/offline", everyday->song, BLOCK, 0, 7 * 22050));
        Song& song = everyday->song;
        song.loopOn = true;
        (void)song.leftMarker.setSeconds(0.5);
        (void)song.rightMarker.setSeconds(2.9);
        out.push_back(renderPlayer("everyday/player-loop", song, BLOCK, 16, nullptr));
    }
    {
        auto oneLong = buildOneLongSampleSong(input("long48"), fx.volume);
        out.push_back(renderOffline("one-long/offline", oneLong->song, BLOCK, 0, 3 * 44100));
        out.push_back(renderPlayer("one-long/player", oneLong->song, BLOCK, 15, nullptr));
    }
    return out;
}

// The counterpart of parse(). Fields are separated by spaces, so names must not contain any.
std::string GoldenSongs::format(const std::vector<GoldenDigest>& inputs, const std::vector<GoldenDigest>& renders)
{
    std::ostringstream text;
    text << "# Golden renders of the reference songs (tests/support/GoldenSongs.cpp), made by\n"
            "# make_golden_renders. input: name sha256 of the file sox made;\n"
            "# render: name frames sha256 of the 16-bit output, then one digest per block.\n";
    for (const GoldenDigest& input : inputs)
        text << "input " << input.name << ' ' << input.sha256 << '\n';
    for (const GoldenDigest& render : renders) {
        text << "render " << render.name << ' ' << render.frames << ' ' << render.sha256;
        for (const std::string& block : render.blocks)
            text << ' ' << block;
        text << '\n';
    }
    return text.str();
}

// Appends to both lists without clearing them. When it returns false, they keep the entries read
// before the bad line.
bool GoldenSongs::parse(const std::string& text, std::vector<GoldenDigest>& inputs,
                        std::vector<GoldenDigest>& renders)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string kind;
        GoldenDigest digest;
        // A missing name is not tested here: the digest or frame count after it then fails to read
        // too, and the line is refused.
        words >> kind >> digest.name;
        if (kind == "input") {
            if (!(words >> digest.sha256))
                return false;
            inputs.push_back(digest);
        } else if (kind == "render") {
            if (!(words >> digest.frames >> digest.sha256))
                return false;
            // Takes whatever block digests follow, even none, without comparing their number with
            // the frame count.
            for (std::string block; words >> block;)
                digest.blocks.push_back(block);
            renders.push_back(digest);
        } else {
            return false;
        }
    }
    return true;
}
