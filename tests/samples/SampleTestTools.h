#pragma once
// Helpers for the sample tests: temporary folders, running the sound tools
// (sox, lame, mpg123) and reading or patching files byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sampletest {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvane-samples-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) path_ = made;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Runs a shell command; returns its standard output, fails the test on a
// non-zero exit.
inline Bytes run(const std::string& command)
{
    Bytes out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

inline std::string runText(const std::string& command)
{
    const Bytes b = run(command);
    return std::string(b.begin(), b.end());
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

inline void putLe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline void putBe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

inline void putLe16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Offset of the first chunk with this tag at or after `from`, npos if none.
inline size_t findTag(const Bytes& b, const char* tag, size_t from = 12)
{
    for (size_t i = from; i + 4 <= b.size(); ++i)
        if (std::equal(tag, tag + 4, b.begin() + std::ptrdiff_t(i))) return i;
    return std::string::npos;
}

// Rewrites the encoder delay (12 bits) that the LAME tag of an MP3's first
// frame announces, and the tag's CRC over the frame's bytes before it, as an
// encoder that starts its stream later writes them. The padding stays. False
// when the file does not start with a frame holding a LAME tag.
inline bool setLameDelay(Bytes& mp3, uint32_t delay)
{
    if (mp3.size() < 200 || mp3[0] != 0xFF || (mp3[1] & 0xE0) != 0xE0 || delay > 0xFFF) return false;
    size_t info = std::string::npos;
    for (const char* tag : {"Info", "Xing"})
        for (size_t i = 4; i + 4 <= 64 && info == std::string::npos; ++i)
            if (std::equal(tag, tag + 4, mp3.begin() + std::ptrdiff_t(i))) info = i;
    if (info == std::string::npos) return false;
    const size_t lame = info + 120;
    if (lame + 36 > mp3.size() || std::memcmp(&mp3[lame], "LAME", 4) != 0) return false;
    const uint32_t padding = (uint32_t(mp3[lame + 22] & 0x0F) << 8) | mp3[lame + 23];
    mp3[lame + 21] = uint8_t(delay >> 4);
    mp3[lame + 22] = uint8_t(((delay & 0x0F) << 4) | (padding >> 8));
    // CRC-16 (polynomial 0x8005, reflected, start 0) of the frame up to the field.
    uint16_t crc = 0;
    for (size_t i = 0; i < lame + 34; ++i) {
        crc ^= mp3[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    mp3[lame + 34] = uint8_t(crc >> 8);
    mp3[lame + 35] = uint8_t(crc);
    return true;
}

// 16-bit little-endian samples of a raw byte stream.
inline std::vector<int16_t> samples16(const Bytes& raw)
{
    std::vector<int16_t> s(raw.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8)));
    return s;
}

}  // namespace sampletest

#include "platform/ProgramFolder.h"
#include "samples/SampleHost.h"
#include "samples/SamplePool.h"
#include "samples/SampleAnalysis.h"
#include "samples/SoundFile.h"

namespace sampletest {

// A host whose answers the test sets.
class FakeHost : public SampleHost {
public:
    bool isSampleUsed(const Sample& sample) override { return used == &sample; }
    void dropUndo() override { ++undoDrops; }
    std::int32_t playerBufferFrames() override { return bufferFrames; }
    void flushDirtyRegion() override { ++flushes; }
    void browseFolder(const std::string& folder) override { browsed = folder; }
    std::int32_t overviewWidth() override { return width; }
    void postToMainWindow(std::uint32_t message, std::int32_t param) override
    {
        lastMessage = message;
        lastParam = param;
    }
    const Sample* used = nullptr;
    int undoDrops = 0;
    std::int32_t bufferFrames = 0;
    std::atomic<int> flushes{0};
    std::string browsed;
    std::int32_t width = 64;
    std::atomic<std::uint32_t> lastMessage{0};
    std::atomic<std::int32_t> lastParam{0};
};

// A pool whose program folder is a fresh temporary folder.
class PoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        setProgramFolder(dir.path().string());
        ASSERT_TRUE(pool.init());
        // Analysis threads would change the samples under these tests (tempo,
        // colour, reads through the secondary handle): the analysis tests
        // switch it back on with analyseAddedSamples().
        pool.setAnalysisStart(nullptr);
        pool.setHost(&host);
    }
    void analyseAddedSamples() { pool.setAnalysisStart(&startSampleAnalysis); }
    void TearDown() override
    {
        pool.shutdown();
        setProgramFolder("");
    }
    // Frames read through the function table, 16-bit at the sample's own format.
    static std::vector<int16_t> readRange(Sample* s, int32_t start, int32_t end, int32_t source = SAMPLE_READ_SECONDARY)
    {
        const int32_t channels = s->functions.getChannels(s);
        std::vector<int16_t> out(size_t(end - start) * size_t(channels), 0x5555);
        SampleReadRequest r;
        r.data = out.data();
        r.frames = end - start;
        r.rate = s->functions.getSampleRate(s);
        r.channels = channels;
        r.bits = 16;
        r.source = source;
        EXPECT_EQ(s->functions.readFrames(s, start, end, &r), end - start);
        return out;
    }
    TempDir dir;
    SamplePool pool;
    FakeHost host;
};

// Writes 16-bit frames as a WAV file through the sound-file module.
inline void writeWav16(const std::string& path, int rate, int channels, const std::vector<int16_t>& values,
                       int bits = 16)
{
    SoundFileFormat format;
    format.rate = uint32_t(rate);
    format.bits = uint8_t(bits);
    format.channels = uint8_t(channels);
    format.formatIndex = SOUND_FORMAT_RIFF;
    SoundFile* f = wave_create(path.c_str(), &format);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(wave_write(f, values.data(), int32_t(values.size())));
    ASSERT_TRUE(wave_close(f));
}

}  // namespace sampletest
