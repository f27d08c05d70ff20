#pragma once
// The Sample Editor on a real sample pool, with the effect host's services
// played by small test functions over a SampleBox and its Sample: reads
// through the sample's function table, replaceBoxSample making a new pool
// sample and reopening the editor as the host does. WAV files come from sox.

#include "samples/SampleTestTools.h"

#include "core/SampleBox.h"
#include "core/Track.h"
#include "editors/SampleEditor.h"
#include "editors/SampleEditorState.h"
#include "engine/effects/EffectKit.h"
#include "samples/Sample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sampleeditortest {

using sampletest::Bytes;

class SampleEditorFixture : public sampletest::PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        current = this;
        record = EffectRecord{};
        ASSERT_EQ(SampleEditor::init(&record), 1);
        record.readBoxAudio = &readBoxAudio;
        record.replaceBoxSample = &replaceBoxSample;
        record.addSampleFromData = &addSampleFromData;
        record.isTrackObject = &isTrackObject;
        record.renameSample = &renameSample;
        record.redrawEffectControl = &redrawEffectControl;
        SampleEditor::setNotice(&catchNotice);
    }
    void TearDown() override {
        if (record.destroy != nullptr) record.destroy();
        SampleEditor::setNotice(nullptr);
        SampleEditor::setControlKeyState(nullptr);
        box.sample = nullptr;
        track.sample = nullptr;
        current = nullptr;
        PoolTest::TearDown();
    }

    // A 16-bit WAV made by sox (format options, then effects such as
    // "synth 0.5 sine 440"), opened as a pool sample.
    Sample* soxSample(const std::string& name, const std::string& format, const std::string& effects) {
        const std::string path = dir.file(name);
        (void)sampletest::run("sox -R " + format + " -n " + format + " -b 16 " + sampletest::quoted(path) + " " + effects);
        return openWav(path);
    }
    // Runs sox on files of the test folder: "sox <args>" with names made absolute by file().
    void sox(const std::string& args) { (void)sampletest::run("sox -R " + args); }
    std::string file(const std::string& name) const { return sampletest::quoted(dir.file(name)); }
    Sample* openWav(const std::string& path) {
        std::int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        EXPECT_NE(s, nullptr) << path;
        return s;
    }
    // The file's PCM as sox reads it: raw 16-bit samples.
    Bytes soxRaw(const std::string& path) {
        return sampletest::run("sox " + sampletest::quoted(path) + " -t raw -e signed -b 16 -");
    }
    // All frames of a sample as raw bytes of its own format.
    static Bytes sampleRaw(Sample* s) {
        const std::int32_t frames = s->functions.getFrameCount(s);
        const std::vector<int16_t> values = readRange(s, 0, frames);
        Bytes raw(values.size() * 2);
        std::memcpy(raw.data(), values.data(), raw.size());
        return raw;
    }

    // Binds the editor to the box (or the track) on `sample` and opens it,
    // the panel showing the whole sample one pixel per frame when `width` is 0.
    void openOn(Sample* sample, bool onTrack = false, std::uint32_t width = 0) {
        box.sample = onTrack ? nullptr : sample;
        track.sample = onTrack ? sample : nullptr;
        record.object = onTrack ? static_cast<void*>(&track) : static_cast<void*>(&box);
        viewWidth = width;
        refreshView(width);
        record.open();
    }
    void refreshView(std::uint32_t width = 0) {
        Sample* s = onSample();
        const int32_t frames = s->functions.getFrameCount(s);
        record.viewStart = 0.0;
        record.viewEnd = double(frames) / s->functions.getSampleRate(s);
        record.panelWidth = width != 0 ? width : std::uint32_t(frames + 1);
        record.panelHeight = 4;
    }
    Sample* onSample() const { return record.object == &track ? track.sample : box.sample; }

    // Marks frames [a, b) of the bound sample (times a quarter frame in, so
    // that the truncation to frames is exact).
    void markFrames(int32_t a, int32_t b) {
        SampleEditorState& s = *sampleEditorContext().state;
        const double rate = onSample()->functions.getSampleRate(onSample());
        s.markTime[0] = (a + 0.25) / rate;
        s.markTime[1] = (b + 0.25) / rate;
        s.marked = 1;
        s.selecting = 0;
    }
    static SampleEditorState& state() { return *sampleEditorContext().state; }
    static ControlRecord* control(int index) {
        return effectkit::controlAt(sampleEditorContext().controls, std::size_t(index));
    }
    // Runs a control's callback as the panel does.
    static void press(int index) { control(index)->onChange(); }

    // --- the host services ---
    static std::uint8_t readBoxAudio(std::int32_t start, std::int32_t frames, void* buffer, std::int32_t effects) {
        SampleEditorFixture& f = *current;
        ++f.reads;
        if (f.failReads || frames <= 0) return 0;
        Sample* s = f.onSample();
        SampleReadRequest r;
        r.data = buffer;
        r.frames = frames;
        r.bits = 16;
        // With effects the renderer gives 44100 Hz stereo, its positions at 44100 Hz.
        r.rate = effects != 0 ? 44100 : s->functions.getSampleRate(s);
        r.channels = effects != 0 ? 2 : s->functions.getChannels(s);
        f.lastReadWithEffects = effects != 0;
        return s->functions.readFrames(s, start, start + frames, &r) == frames ? 1 : 0;
    }
    static void replaceBoxSample(void* object, SampleBufferRecord* buffer) {
        SampleEditorFixture& f = *current;
        ++f.replacements;
        if (object != &f.box || f.box.sample == nullptr) return;
        Sample* old = f.box.sample;
        const std::string name = old->name;
        Sample* made = f.pool.createSampleFromBuffer(nullptr, name, buffer->rate, buffer->bits, buffer->channels,
                                                     buffer->frames, buffer->data, true);
        if (made == nullptr) return;
        f.box.sample = made;
        (void)f.pool.releaseSample(old);
        made->name = name;
        f.refreshView(f.viewWidth);
        f.record.open();
    }
    static void* addSampleFromData(void* base, const char* name, SampleBufferRecord* buffer) {
        SampleEditorFixture& f = *current;
        f.clipNames.emplace_back(name);
        Sample* made = f.pool.createSampleFromBuffer(static_cast<Sample*>(base), name, buffer->rate, buffer->bits,
                                                     buffer->channels, buffer->frames, buffer->data, true);
        f.clips.push_back(made);
        return made;
    }
    static std::int32_t isTrackObject(void* object) { return object == &current->track ? 1 : 0; }
    static void renameSample(void* sample, char* name) { static_cast<Sample*>(sample)->name = name; }
    static void redrawEffectControl(ControlRecord*) { ++current->redraws; }
    static void catchNotice(const char* text) { current->notices.emplace_back(text); }

    static inline SampleEditorFixture* current = nullptr;
    EffectRecord record{};
    SampleBox box;
    Track track;
    std::uint32_t viewWidth = 0;
    bool failReads = false;
    bool lastReadWithEffects = false;
    int reads = 0;
    int replacements = 0;
    int redraws = 0;
    std::vector<std::string> clipNames;
    std::vector<Sample*> clips;
    std::vector<std::string> notices;
};

}  // namespace sampleeditortest
