// Make Loop in the running program: a 4-beat grid at 120 BPM with a sox
// click on every beat bounces into a 2-second, 16-bit stereo pool sample of
// 4 beats; written as a WAV file, soxi reads it back as 2.000 s at 44100 Hz,
// and the rendered frames start a click at 0, 0.5, 1.0 and 1.5 s.
#include "LoopMakerFixture.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

class LoopMakerRenderTest : public LoopMakerFixture {};

Sample* poolSampleNamed(const std::string& prefix)
{
    for (Sample* s = SamplePool::instance()->firstSample(); s != nullptr; s = s->next)
        if (s->name.rfind(prefix, 0) == 0)
            return s;
    return nullptr;
}

void put32(std::ofstream& out, std::uint32_t v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
}
void put16(std::ofstream& out, std::uint16_t v)
{
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
}

// A plain RIFF WAVE file of 16-bit stereo frames at 44100 Hz.
void writeWav(const std::string& path, const std::vector<std::int16_t>& frames)
{
    std::ofstream out(path, std::ios::binary);
    const auto bytes = std::uint32_t(frames.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, 44100);
    put32(out, 44100 * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (std::int16_t v : frames)
        put16(out, std::uint16_t(v));
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), int(buffer.size()), pipe) != nullptr)
            out += buffer.data();
        (void)pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST_F(LoopMakerRenderTest, FourBeatsAt120BpmBecomeTwoSecondsWithAClickOnEveryBeat)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    {
        CriticalSectionLock guard(skinUi()->lock);
        // The click's own tempo may have become the song's: the loop runs at 120.
        EXPECT_DOUBLE_EQ(setBpm(120.0), 120.0);
    }
    dropOnRow(click, 0);
    for (int beat = 0; beat < 4; ++beat)
        setOn(0, 4 * beat);
    Sample* loop = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        LoopMaker::makeLoop();
        EXPECT_STREQ(state().loopName, "looper00");
        loop = poolSampleNamed("looper00");
    }
    serve(50);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(Sample::getFrameCount(loop), 88200);
    EXPECT_EQ(Sample::getSampleRate(loop), 44100);
    EXPECT_EQ(Sample::getBitsPerSample(loop), 16);
    EXPECT_EQ(Sample::getChannels(loop), 2);
    EXPECT_EQ(Sample::getBeats(loop), 4);

    std::vector<std::int16_t> frames(88200 * 2 + 16, 0);
    SampleReadRequest request;
    request.data = frames.data();
    request.frames = 88200;
    request.rate = 44100;
    request.channels = 2;
    request.bits = 16;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(loop->functions.readFrames(loop, 0, 88200, &request), 88200);
    }
    frames.resize(88200 * 2);
    const std::string path = (folder / "looper00.wav").string();
    writeWav(path, frames);
    EXPECT_EQ(run("soxi -D '" + path + "'"), "2.000000");
    EXPECT_EQ(run("soxi -r '" + path + "'"), "44100");

    // Onsets: a loud frame after at least 10 ms of near silence.
    std::vector<int> onsets;
    int quiet = 441;
    for (int i = 0; i < 88200; ++i) {
        const int level = std::max(std::abs(int(frames[std::size_t(2 * i)])), std::abs(int(frames[std::size_t(2 * i + 1)])));
        if (level > 2000 && quiet >= 441)
            onsets.push_back(i);
        quiet = level < 100 ? quiet + 1 : 0;
    }
    ASSERT_EQ(onsets.size(), 4u);
    for (int beat = 0; beat < 4; ++beat)
        EXPECT_NEAR(onsets[std::size_t(beat)], beat * 22050, 4) << "beat " << beat;
}

TEST_F(LoopMakerRenderTest, EachMakeLoopAddsTheNextName)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 0);
    setOn(0, 0);
    CriticalSectionLock guard(skinUi()->lock);
    LoopMaker::makeLoop();
    LoopMaker::makeLoop();
    EXPECT_NE(poolSampleNamed("looper00"), nullptr);
    EXPECT_NE(poolSampleNamed("looper01"), nullptr);
    EXPECT_EQ(state().loopCounter, 2);
}

}  // namespace
