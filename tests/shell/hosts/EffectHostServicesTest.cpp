// The effect host services: the 23 slots, reads of the panel's object with
// and without its chains, sample replacement and the undo level, memory
// samples and the pool, renaming, tempo and beats, and the checks of what
// plug-ins hand over.
#include "shell/EffectHostFixture.h"

#include "core/Track.h"
#include "engine/RampSample.h"
#include "core/SoftClipper.h"
#include "engine/plugins/EffectInstance.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using effecthosttest::EffectHostFixture;
namespace eh = effecthost;

// Drives the effect host services through the function pointers of one record, probe, and checks
// what they do to the fixture's song and sample pool. A test usually builds a sample with sox,
// puts it on a track as a box, ties that box or track to the probe with bind, and then calls a
// service. Reads, tempo and beats take no object argument and work on the bound one, so bind has
// to come first. Callbacks count into variables at file scope, which a test sets to zero before it
// relies on them.
class EffectHostServices : public EffectHostFixture {};

// The callbacks are plain function pointers, so the lambdas assigned to them cannot capture
// anything and have to count in variables outside the test.
int openCalls = 0;
int replacedCalls = 0;
int renamedCalls = 0;
void* renamedSample = nullptr;

TEST_F(EffectHostServices, EverySlotIsFilled)
{
    // The record starts zeroed, so a slot that the fill skips stays null and is caught by the loop
    // below.
    EffectRecord record{};
    fillEffectHostServices(record);
    const void* slots[] = {
        reinterpret_cast<const void*>(record.addSampleFromData),   reinterpret_cast<const void*>(record.releaseSampleLocked),
        reinterpret_cast<const void*>(record.readBoxAudio),        reinterpret_cast<const void*>(record.replaceBoxSample),
        reinterpret_cast<const void*>(record.redrawEffectControl), reinterpret_cast<const void*>(record.isSampleReadable),
        reinterpret_cast<const void*>(record.selectEffectByName),  reinterpret_cast<const void*>(record.isTrackObject),
        reinterpret_cast<const void*>(record.renameSample),        reinterpret_cast<const void*>(record.sampleBeats),
        reinterpret_cast<const void*>(record.setSampleBeats),      reinterpret_cast<const void*>(record.sampleBpm),
        reinterpret_cast<const void*>(record.setSampleBpm),        reinterpret_cast<const void*>(record.songBpm),
        reinterpret_cast<const void*>(record.setBpm),              reinterpret_cast<const void*>(record.addSampleToPool),
        reinterpret_cast<const void*>(record.removeSampleFromPool), reinterpret_cast<const void*>(record.createMemorySample),
        reinterpret_cast<const void*>(record.currentMajorPlugin),  reinterpret_cast<const void*>(record.destroyEffectList),
        reinterpret_cast<const void*>(record.copyEffectList),      reinterpret_cast<const void*>(record.lockUi),
        reinterpret_cast<const void*>(record.unlockUi)};
    // This counts the entries of the list above, not the fields of EffectRecord. A slot added to
    // the record has to be added to the list by hand before its null check exists.
    static_assert(sizeof(slots) / sizeof(slots[0]) == 23);
    for (const void* slot : slots)
        EXPECT_NE(slot, nullptr);
    // The plug-in system's hooks fill them too, before every call.
    EffectRecord viaSystem{};
    pluginSystem().fillEffectHostFields(viaSystem);
    EXPECT_EQ(viaSystem.readBoxAudio, record.readBoxAudio);
    EXPECT_EQ(viaSystem.lockUi, record.lockUi);
    // This slot is called rather than compared, which shows that the service answers with the
    // editor the plug-in system itself holds as current.
    EXPECT_EQ(viaSystem.currentMajorPlugin(), pluginSystem().currentMajor());
}

TEST_F(EffectHostServices, ReadingWithoutAnObjectWritesNothing)
{
    // A frame takes two values, so 16 frames need 32 of the 64. The marker 123 differs from
    // silence, so a read that failed but cleared the buffer would still be noticed.
    std::vector<std::int16_t> buffer(64, 123);
    EXPECT_EQ(eh::readBoxAudio(0, 16, buffer.data(), 0), 0);
    bind(probe, nullptr);
    // Having no object is refused with and without the chains, the last argument being 0 or 1. The
    // return value 0 means that nothing was read.
    EXPECT_EQ(probe.readBoxAudio(0, 16, buffer.data(), 0), 0);
    EXPECT_EQ(probe.readBoxAudio(0, 16, buffer.data(), 1), 0);
    for (std::int16_t v : buffer)
        ASSERT_EQ(v, 123);
    EXPECT_EQ(probe.sampleBeats(), 0);
    EXPECT_EQ(probe.sampleBpm(), 0.0);
}

TEST_F(EffectHostServices, ReadsTheBoxSampleAsSoxReadsIt)
{
    // The two channels carry different tones, so swapped or mixed channels would not match the
    // expected values.
    const std::string wav = sox("stereo.wav", "1 sine 440 sine 660 gain -6", 2);
    const std::vector<std::int16_t> expected = soxRead(wav);
    // One second of stereo is 44100 frames of two interleaved values, 88200 in all.
    ASSERT_EQ(expected.size(), 2u * 44100u);
    Sample* sample = open(wav);
    ASSERT_NE(sample, nullptr);
    SampleBox* box = put(song, 0, 0.0, 1.0, true, sample);
    bind(probe, box);
    // Room for 1000 stereo frames plus two guard values that a read of the right size leaves at
    // 777.
    std::vector<std::int16_t> buffer(2 * 1000 + 2, 777);
    // Position and count are in frames while the buffers are indexed by value. Frame 500 therefore
    // begins at expected[1000], and 1000 frames fill 2000 values.
    ASSERT_EQ(probe.readBoxAudio(500, 1000, buffer.data(), 0), 1);
    for (std::size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(buffer[i], expected[1000 + i]) << i;
    // Nothing beyond the frames asked for.
    EXPECT_EQ(buffer[2000], 777);
    EXPECT_EQ(buffer[2001], 777);
}

TEST_F(EffectHostServices, ReadsRefuseNegativeAndOverflowingCounts)
{
    Sample* sample = open(sox("a.wav", "1 sine 440"));
    ASSERT_NE(sample, nullptr);
    bind(probe, put(song, 0, 0.0, 1.0, true, sample));
    std::vector<std::int16_t> buffer(16, 5);
    EXPECT_EQ(probe.readBoxAudio(0, -1, buffer.data(), 0), 0);
    EXPECT_EQ(probe.readBoxAudio(0, -1, buffer.data(), 1), 0);
    // The count of 2 is valid by itself, but the end position INT32_MAX + 2 does not fit 32 bits.
    // The range has to be judged without wrapping to a negative end.
    EXPECT_EQ(probe.readBoxAudio(INT32_MAX, 2, buffer.data(), 0), 0);
    EXPECT_EQ(probe.readBoxAudio(0, 4, nullptr, 0), 0);
    for (std::int16_t v : buffer)
        ASSERT_EQ(v, 5);
    // Zero frames is a valid request that succeeds with nothing to do, unlike the negative count
    // above.
    EXPECT_EQ(probe.readBoxAudio(0, 0, buffer.data(), 1), 1);
}

TEST_F(EffectHostServices, ReadingATrackWithEffectsGivesItsMixAfterItsChain)
{
    // A song made now gets track sources from the shell.
    auto mixSong = std::make_unique<Song>();
    // The new song becomes the current one for the length of the test. It has to be set back at
    // the end, because mixSong is destroyed when the test returns.
    ti.currentSong = mixSong.get();
    const std::string wav = sox("mono.wav", "1 sine 440 gain -6");
    const std::vector<std::int16_t> expected = soxRead(wav);
    Sample* sample = open(wav);
    ASSERT_NE(sample, nullptr);
    Track& track = mixSong->tracks[3];
    ASSERT_NE(track.sample, nullptr);
    (void)put(*mixSong, 3, 0.5, 1.5, true, sample);
    // The song's length is brought up to date with the new box before the mix is read.
    mixSong->updateLength(nullptr);
    bind(probe, &track);
    EXPECT_EQ(probe.isTrackObject(&track), 1);

    constexpr std::int32_t START = 22050;  // the box starts half a second in
    constexpr std::int32_t FRAMES = 30000;
    std::vector<std::int16_t> plain(2 * FRAMES);
    // The read begins 1000 frames before the box, at frame 21050. The first 1000 frames are
    // therefore silent, and frame i after them holds expected[i - 1000].
    ASSERT_EQ(probe.readBoxAudio(START - 1000, FRAMES, plain.data(), 1), 1);
    for (std::int32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(plain[2 * i], 0) << i;
        ASSERT_EQ(plain[2 * i + 1], 0) << i;
    }
    // 16-bit stereo through the soft clipper: the mono box on both sides.
    const SoftClipper clipper(SoftClipper::BUFFER_LIMIT);
    for (std::int32_t i = 1000; i < FRAMES; ++i) {
        // The file is mono, so expected has one value per frame while plain has two. The tolerance
        // of 1 allows for rounding on the way through the mix.
        ASSERT_NEAR(plain[2 * i], clipper.clipSample(expected[std::size_t(i - 1000)]), 1) << i;
        ASSERT_EQ(plain[2 * i + 1], plain[2 * i]) << i;
    }

    // The track's own chain runs after its boxes: half the volume.
    EffectRecord* volume = findEffectByName("Volume / Panning");
    ASSERT_NE(volume, nullptr);
    // Creating the instance links it into the track's chain, and switching it on is a step of its
    // own.
    EffectInstance* instance = createEffectInstance(volume, &track.effectChain);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(setEffectInstanceActive(instance, true));
    // Envelope 0 holds the volume in percent and envelope 1 the panning, with 0 as the centre. A
    // volume of 50 halves both sides alike.
    instance->envelopes[0].value = 50.0f;
    instance->envelopes[1].value = 0.0f;
    std::vector<std::int16_t> halved(2 * FRAMES);
    ASSERT_EQ(probe.readBoxAudio(START - 1000, FRAMES, halved.data(), 1), 1);
    for (std::int32_t i = 0; i < FRAMES; ++i) {
        const std::int32_t e = i < 1000 ? 0 : expected[std::size_t(i - 1000)];
        // The chain works before the clipper, so the value is halved first and clipped afterwards:
        // 20000 becomes clipSample(10000), not half of clipSample(20000).
        ASSERT_NEAR(halved[2 * std::size_t(i)], clipper.clipSample(e / 2), 1) << i;
        ASSERT_NEAR(halved[2 * std::size_t(i) + 1], clipper.clipSample(e / 2), 1) << i;
    }
    // Without effects the track's source is read as it is.
    std::vector<std::int16_t> source(2 * 100);
    // With the last argument 0 the chain is bypassed. The return value is checked here, not the
    // frames.
    EXPECT_EQ(probe.readBoxAudio(START, 100, source.data(), 0), 1);

    // The probe is bound to a track inside mixSong, so the current effect is cleared before that
    // song goes away.
    pluginSystem().setCurrentEffect(nullptr);
    ti.currentSong = &song;
}

TEST_F(EffectHostServices, ReplacingASampleScalesTheBoxAndDropsTheUndoLevel)
{
    probe.open = [] { ++openCalls; };
    openCalls = 0;
    replacedCalls = 0;
    // The editor's hook counts separately from the effect's open, because one replacement has to
    // reach both of them.
    pluginSystem().currentMajor()->boxSampleReplaced = [](void*, void*, void*) { ++replacedCalls; };
    Sample* old = open(sox("loop.wav", "1 sine 440"));
    ASSERT_NE(old, nullptr);
    SampleBox* box = put(song, 0, 1.0, 2.0, true, old);
    // A start inside the old sample means nothing in the new one, so the offset is set to a value
    // whose reset to 0 can be seen.
    box->offset = 0.25;
    bind(probe, box);

    // An undo level that holds the box as it was.
    saveUndoState(song, UndoKind::Move);
    // Without a level that really exists here, the check for 0 after the replacement would prove
    // nothing.
    ASSERT_EQ(trackInterface()->undoAvailable, 1);

    std::vector<std::int16_t> longer(2 * 66150, 1000);  // 1.5 times the frames, stereo
    // The fields are rate, bits, channels, frames and data. The count is in frames, so 66150
    // stereo frames stand for 132300 values.
    SampleBufferRecord buffer{44100, 16, 2, 66150, longer.data()};
    probe.replaceBoxSample(box, &buffer);
    Sample* made = box->sample;
    ASSERT_NE(made, old);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->functions.getFrameCount(made), 66150);
    EXPECT_EQ(made->functions.getChannels(made), 2);
    // A search from position 0 backwards tests the prefix alone, so the new name has to begin like
    // the old one and may end differently.
    EXPECT_EQ(made->name.rfind("loop", 0), 0u) << made->name;
    EXPECT_TRUE(pool.contains(made));
    EXPECT_FALSE(pool.contains(old)) << "the old sample is released";
    EXPECT_DOUBLE_EQ(box->offset, 0.0);
    // The speed is the time of one pass in seconds, so a larger value plays longer. The new sound
    // lasts 66150 / 44100 = 1.5 times the old one, which takes both speed and length from 1.0 to
    // 1.5.
    EXPECT_NEAR(box->speed, 1.5, 1e-9);
    EXPECT_NEAR(box->lengthSeconds(), 1.5, 1e-6);
    EXPECT_EQ(openCalls, 1);
    EXPECT_EQ(replacedCalls, 1);
    // The song's length follows its last box, as a song opened again has it.
    const double upper = song.view.upperLimit;
    // Working the length out again with the editor's own songLength must not move the limit, which
    // shows that the replacement had already updated it.
    song.updateLength(pluginSystem().currentMajor()->songLength);
    EXPECT_EQ(upper, song.view.upperLimit);

    // The undo level is gone: Undo cannot bring back the old length.
    EXPECT_EQ(trackInterface()->undoAvailable, 0);
    (void)undoLastEdit();
    // Undo with no level left changes nothing: the box keeps the new sample and its new length.
    EXPECT_EQ(box->sample, made);
    EXPECT_NEAR(box->lengthSeconds(), 1.5, 1e-6);
    pluginSystem().currentMajor()->boxSampleReplaced = nullptr;
}

// An edit through the effects comes back at 44100 Hz: the box keeps its
// passes in seconds whatever the rate.
TEST_F(EffectHostServices, ReplacingWithAnotherRateScalesByDuration)
{
    Sample* old = open(sox("slow.wav", "1 sine 440", 1, 22050));
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(old->functions.getSampleRate(old), 22050);
    SampleBox* box = put(song, 0, 1.0, 2.0, true, old);
    bind(probe, box);
    // The same second of sound at 44100 Hz: the box stays one second long.
    std::vector<std::int16_t> same(2 * 44100, 1000);
    // The old sample has 22050 frames and this one 44100, so a ratio of frames would double the
    // box. The ratio of durations is (44100 / 44100) / (22050 / 22050) = 1.
    SampleBufferRecord buffer{44100, 16, 2, 44100, same.data()};
    // The first round changes the rate and the next two replace 44100 Hz by 44100 Hz. The length
    // must hold in both situations and must not drift over repeated edits.
    for (int edit = 0; edit < 3; ++edit) {
        probe.replaceBoxSample(box, &buffer);
        ASSERT_NE(box->sample, nullptr);
        EXPECT_NEAR(box->lengthSeconds(), 1.0, 1e-6) << "edit " << edit;
        EXPECT_NEAR(box->speed, 1.0, 1e-9) << "edit " << edit;
    }
}

TEST_F(EffectHostServices, UnusableBuffersAndObjectsReplaceNothing)
{
    // This sample has no frames. Its address shows that the box was left alone, and its zero
    // length is the case of the missing ratio at the end of the test.
    auto* empty = new RampSample(0, 44100, 1);
    empty->name = "empty.wav";
    SampleBox* box = put(song, 0, 1.0, 2.0, true, empty);
    bind(probe, box);
    // 400 values are enough for the largest case, 300 values for 100 frames of 3 channels, so
    // those buffers are refused for their fields and not for a lack of data.
    std::vector<std::int16_t> data(400, 1);
    // Each case spoils one field of an otherwise valid buffer of 44100 Hz, 16 bits, 1 channel and
    // 100 frames. The last rate, 0x80000000, is 2147483648, one more than a signed 32-bit value
    // holds.
    struct Case {
        SampleBufferRecord buffer;
        const char* why;
    } cases[] = {
        {{0, 16, 1, 100, data.data()}, "rate 0"},
        {{44100, 12, 1, 100, data.data()}, "12 bits"},
        {{44100, 32, 1, 100, data.data()}, "32 bits"},
        {{44100, 16, 0, 100, data.data()}, "no channels"},
        {{44100, 16, 3, 100, data.data()}, "3 channels"},
        {{44100, 16, 1, 0, data.data()}, "no frames"},
        {{44100, 16, 1, -5, data.data()}, "negative frames"},
        {{44100, 16, 1, 100, nullptr}, "no data"},
        {{0x80000000u, 16, 1, 100, data.data()}, "rate beyond i32"},
    };
    for (Case& c : cases) {
        // The check itself, the replacement and the adding of a sample have to agree on what they
        // refuse.
        EXPECT_FALSE(eh::validSampleBuffer(&c.buffer)) << c.why;
        probe.replaceBoxSample(box, &c.buffer);
        EXPECT_EQ(box->sample, empty) << c.why;
        EXPECT_EQ(probe.addSampleFromData(nullptr, "x.wav", &c.buffer), nullptr) << c.why;
    }
    probe.replaceBoxSample(box, nullptr);
    probe.replaceBoxSample(nullptr, &cases[0].buffer);
    EXPECT_EQ(box->sample, empty);

    // A track is no box.
    SampleBufferRecord good{44100, 16, 1, 100, data.data()};
    probe.replaceBoxSample(&song.tracks[2], &good);
    EXPECT_EQ(song.tracks[2].sample, nullptr);

    // An old sample of no frames gives no ratio: the box keeps its length.
    const double speed = box->speed;
    probe.replaceBoxSample(box, &good);
    // The sample really was exchanged, so the unchanged speed below comes from the missing ratio
    // and not from a refusal.
    ASSERT_NE(box->sample, empty);
    EXPECT_DOUBLE_EQ(box->speed, speed);
    EXPECT_NEAR(box->lengthSeconds(), 1.0, 1e-9);
    EXPECT_TRUE(std::isfinite(box->speed));
}

TEST_F(EffectHostServices, AddingSampleDataPutsANewSampleIntoThePool)
{
    std::vector<std::int16_t> data(2000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::int16_t(i * 10);
    SampleBufferRecord buffer{22050, 16, 1, 2000, data.data()};
    // The count is compared with what the pool held before, so samples already in it do not
    // matter.
    const std::int32_t before = pool.count();
    auto* made = static_cast<Sample*>(probe.addSampleFromData(nullptr, "made.wav", &buffer));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(pool.count(), before + 1);
    EXPECT_EQ(made->name, "made.wav");
    // The sample keeps the rate it was handed over with and is not converted to 44100 Hz.
    EXPECT_EQ(made->functions.getSampleRate(made), 22050);
    EXPECT_EQ(made->functions.getFrameCount(made), 2000);
    // Named after a base sample when no name is given.
    auto* named = static_cast<Sample*>(probe.addSampleFromData(made, nullptr, &buffer));
    ASSERT_NE(named, nullptr);
    // The underscore goes in front of the extension: made.wav gives made_.wav.
    EXPECT_EQ(named->name, "made_.wav");
    // After the release the pointer serves only as a value to look up in the pool and must not be
    // followed.
    probe.releaseSampleLocked(named);
    EXPECT_FALSE(pool.contains(named));
    EXPECT_EQ(pool.count(), before + 1);
}

// One function fills the whole table whatever the entries' real signatures are. The test compares
// its address and does not call it.
std::int32_t memoryRead(void*, std::int32_t, std::int32_t, SampleReadRequest*) { return 0; }

TEST_F(EffectHostServices, MemorySamplesJoinThePoolOnlyWhenAsked)
{
    // 14 entries in table order; slot 0 (getKind) is never taken.
    std::vector<void*> functions(14, reinterpret_cast<void*>(&memoryRead));
    // A null here must be accepted, because the host puts its own getKind in this place, the one
    // that answers SAMPLE_KIND_PLUGIN below.
    functions[0] = nullptr;
    const std::int32_t before = pool.count();
    auto* sample = static_cast<Sample*>(probe.createMemorySample("plugin.wav", functions.data()));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->kind, SAMPLE_KIND_PLUGIN);
    EXPECT_EQ(sample->functions.getKind(sample), SAMPLE_KIND_PLUGIN);
    // Entries 1 and 13 are the first and the last taken from the table, so a shift in its order
    // would show at one end or the other.
    EXPECT_EQ(reinterpret_cast<void*>(sample->functions.readFrames), functions[1]);
    EXPECT_EQ(reinterpret_cast<void*>(sample->functions.getBlockAlign), functions[13]);
    EXPECT_EQ(sample->name, "plugin.wav");
    EXPECT_FALSE(pool.contains(sample));
    EXPECT_EQ(pool.count(), before);
    // Adding the sample a second time is harmless: the count grows by one, not two.
    probe.addSampleToPool(sample);
    probe.addSampleToPool(sample);
    EXPECT_TRUE(pool.contains(sample));
    EXPECT_EQ(pool.count(), before + 1);
    // Removing takes the sample out of the pool but leaves it alive, so it still has to be
    // released afterwards.
    probe.removeSampleFromPool(sample);
    EXPECT_FALSE(pool.contains(sample));
    EXPECT_EQ(pool.count(), before);
    probe.releaseSampleLocked(sample);  // deletes it

    // Null entries, a null table or name are refused.
    for (int i = 1; i < 14; ++i) {
        // A fresh copy in each round leaves exactly one entry null, so each of the 13 entries is
        // shown to be required.
        std::vector<void*> holed = functions;
        holed[std::size_t(i)] = nullptr;
        EXPECT_EQ(probe.createMemorySample("x", holed.data()), nullptr) << i;
    }
    EXPECT_EQ(probe.createMemorySample(nullptr, functions.data()), nullptr);
    EXPECT_EQ(probe.createMemorySample("x", nullptr), nullptr);
    // Long names are cut at 259 characters.
    const std::string longName(300, 'n');
    auto* cut = static_cast<Sample*>(probe.createMemorySample(longName.c_str(), functions.data()));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->name, std::string(259, 'n'));
    probe.releaseSampleLocked(cut);
}

TEST_F(EffectHostServices, RenamingKeeps259CharactersAndLeavesTheCallersString)
{
    Sample* sample = open(sox("old.wav", "0.1 sine 440"));
    ASSERT_NE(sample, nullptr);
    renamedCalls = 0;
    renamedSample = nullptr;
    // The hook goes on every editor and not just the current one, because a renamed sample is
    // announced to each of them once.
    for (int i = 0; i < pluginSystem().majorCount(); ++i)
        pluginSystem().major(i)->sampleNameChanged = [](void* s) {
            ++renamedCalls;
            renamedSample = s;
        };
    std::string name(300, 'a');
    // Index 259 is the first character to be cut. Keeping one too many would end the name in b,
    // and a terminator written there would change the caller's string.
    name[259] = 'b';
    std::vector<char> caller(name.begin(), name.end());
    caller.push_back('\0');
    probe.renameSample(sample, caller.data());
    EXPECT_EQ(sample->name, std::string(259, 'a'));
    EXPECT_EQ(std::string(caller.data()), name) << "the caller's string is not written";
    EXPECT_EQ(renamedCalls, pluginSystem().majorCount());
    EXPECT_EQ(renamedSample, sample);

    char shortName[] = "new.wav";
    probe.renameSample(sample, shortName);
    EXPECT_EQ(sample->name, "new.wav");
    // A null name or a null sample is ignored, and the name set before remains.
    probe.renameSample(sample, nullptr);
    probe.renameSample(nullptr, shortName);
    EXPECT_EQ(sample->name, "new.wav");
    for (int i = 0; i < pluginSystem().majorCount(); ++i)
        pluginSystem().major(i)->sampleNameChanged = nullptr;
}

TEST_F(EffectHostServices, TempoAndBeatsOfTheSampleAndTheSong)
{
    Sample* sample = open(sox("beat.wav", "2 sine 440"));
    ASSERT_NE(sample, nullptr);
    bind(probe, put(song, 0, 0.0, 2.0, true, sample));
    probe.setSampleBpm(96.5);
    probe.setSampleBeats(7);
    EXPECT_DOUBLE_EQ(probe.sampleBpm(), 96.5);
    EXPECT_EQ(probe.sampleBeats(), 7);
    // Reading through the sample's own functions shows that the services store the values in the
    // sample itself.
    EXPECT_DOUBLE_EQ(sample->functions.getBpm(sample), 96.5);
    EXPECT_EQ(sample->functions.getBeats(sample), 7);

    EXPECT_DOUBLE_EQ(probe.songBpm(), song.bpm);
    // The return value is the tempo the song has afterwards, so a caller learns from it whether
    // the request was taken.
    EXPECT_DOUBLE_EQ(probe.setBpm(87.5), 87.5);
    EXPECT_DOUBLE_EQ(song.bpm, 87.5);
    // Outside 50 to 200 the song keeps its tempo, and says so.
    EXPECT_DOUBLE_EQ(probe.setBpm(300.0), 87.5);
    EXPECT_DOUBLE_EQ(probe.songBpm(), 87.5);
    EXPECT_EQ(probe.isSampleReadable(sample), 1);
    EXPECT_EQ(probe.isSampleReadable(nullptr), 0);
    EXPECT_EQ(probe.isTrackObject(nullptr), 0);
    // The first box of a track is a song object too, but it must not pass for a track.
    EXPECT_EQ(probe.isTrackObject(song.tracks[0].first()), 0);
}

TEST_F(EffectHostServices, SelectingANullNameIsRefused)
{
    // There is no result to compare. The test passes when both calls return.
    probe.selectEffectByName(nullptr);
    probe.selectEffectByName("no such effect");
    SUCCEED();
}

TEST_F(EffectHostServices, TheEffectListServicesAreTheEngines)
{
    EffectRecord* volume = findEffectByName("Volume / Panning");
    ASSERT_NE(volume, nullptr);
    EffectInstance* list = nullptr;
    ASSERT_NE(createEffectInstance(volume, &list), nullptr);
    EffectInstance* copy = nullptr;
    // The copy is a list of its own with new instances of the same effect, so the two lists are
    // destroyed separately.
    probe.copyEffectList(&list, &copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->effect, volume);
    // The service takes the address of the list's head because it also sets that pointer to null,
    // which keeps the caller from using a destroyed list.
    probe.destroyEffectList(&copy);
    probe.destroyEffectList(&list);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
