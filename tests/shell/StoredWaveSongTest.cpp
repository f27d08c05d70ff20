// Songs whose sample is stored as a whole WAV file (a sound large enough to
// be read block by block), saved and opened in the running program through
// its keys and dialogs, with the real Song Editor, song jobs and song file
// thread:
// - a sox-made file whose RIFF size field is wrong (0xFFFFFFFF, as a program
//   that writes into a stream leaves it, or 36, the header alone) opens,
//   saves, and opens again whole: "Loaded successfully", the frames sox
//   reads, the file name kept;
// - a song whose stored file was cut short opens with the frames there are,
//   the status line names the damage and Save asks for a name, so the file
//   stays as it is unless the user picks it.
#include "StudioFixture.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "platform/window/FileDialog.h"
#include "resources/StringTable.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/DrawingHelpers.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

namespace {

using namespace effects_e2e;


// Answers the open dialog with `open` and the save dialog with the names of
// `saves` in turn (none left: Cancel).
class Dialogs final : public ui::FileDialogResponder {
public:
    std::string open;
    std::vector<std::string> saves;
    int saveRequests = 0;
    int answer(ui::FileDialogRequest& request) override
    {
        if (!request.save) {
            request.name = open;
            return open.empty() ? 0 : 1;
        }
        ++saveRequests;
        if (saves.empty())
            return 0;
        const std::string name = saves.front();
        saves.erase(saves.begin());
        return answerSaveWith(request, name);
    }
};

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

void putLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void writeWhole(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// 16-bit frames as sox reads them from a file.
std::vector<std::int16_t> soxFrames(const std::string& path)
{
    std::vector<std::int16_t> out;
    FILE* pipe = popen(("sox '" + path + "' -t raw -b 16 -e signed -L - 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::uint8_t buffer[65536];
    std::size_t n;
    std::vector<std::uint8_t> raw;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        raw.insert(raw.end(), buffer, buffer + n);
    EXPECT_EQ(pclose(pipe), 0);
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
        out.push_back(std::int16_t(std::uint16_t(raw[i] | raw[i + 1] << 8)));
    return out;
}

class StoredWaveSong : public StudioFixture {
protected:
    void SetUp() override
    {
        StudioFixture::SetUp();
        ui::setFileDialogResponder(&dialogs);
    }
    void TearDown() override
    {
        ui::setFileDialogResponder(nullptr);
        StudioFixture::TearDown();
    }
    void waitForJobs()
    {
        idle(100);
        ASSERT_TRUE(serve([] { return isSongFileThreadIdle(); }, 60000));
        idle(100);
    }
    // A 30 s 48 kHz stereo sound made by sox (its RIFF size field set to
    // `riffSize` when given), opened and placed on track 1, saved through
    // Save (which asks for a name) as `song`; the sound's bytes.
    std::vector<std::uint8_t> saveSongOfALargeWave(std::optional<std::uint32_t> riffSize, const std::string& song)
    {
        const std::string wav = (folder / "stream.wav").string();
        const std::string make = "sox -D -r 48000 -n -b 16 -c 2 '" + wav +
                                 "' synth 30 sine 300 sine 500 vol 0.7 2>/dev/null";
        EXPECT_EQ(std::system(make.c_str()), 0);
        std::vector<std::uint8_t> file = readWhole(wav);
        EXPECT_GT(file.size(), 44u);
        if (file.size() <= 44)
            return file;
        if (riffSize) {
            putLe32(file, 4, *riffSize);
            writeWhole(wav, file);
        }
        std::int32_t error = -1;
        Sample* sound = SamplePool::instance()->openSample(wav, true, &error, false);
        EXPECT_NE(sound, nullptr) << error;
        EXPECT_TRUE(serve([] { return !analysing(); }, 30000));
        if (sound == nullptr)
            return file;
        {
            CriticalSectionLock guard(skinUi()->lock);
            EXPECT_FALSE(sound->functions.isInMemory(sound)) << "read block by block";
            ui::Point middle;
            EXPECT_NE(placeBox(*current(), 1, sound, &middle), nullptr);
        }
        dialogs.saves = {song};
        tap('S', true);
        waitForJobs();
        EXPECT_TRUE(std::filesystem::exists(song));
        return file;
    }
    void openWithKeys(const std::string& path)
    {
        dialogs.open = path;
        tap('O', true);
        waitForJobs();
    }
    // The frames of the current song's box on track 1, as its sample reads them.
    static std::vector<std::int16_t> boxFrames()
    {
        CriticalSectionLock guard(skinUi()->lock);
        std::vector<std::int16_t> out;
        const TimedItem* box = current()->tracks[1].first();
        EXPECT_NE(box, nullptr);
        if (box == nullptr || box->sample == nullptr)
            return out;
        Sample* s = box->sample;
        const std::int32_t count = s->functions.getFrameCount(s);
        const std::int32_t channels = s->functions.getChannels(s);
        out.assign(std::size_t(count) * std::size_t(channels), 0x5555);
        SampleReadRequest request;
        request.data = out.data();
        request.frames = count;
        request.rate = s->functions.getSampleRate(s);
        request.channels = channels;
        request.bits = 16;
        request.source = SAMPLE_READ_SECONDARY;
        EXPECT_EQ(s->functions.readFrames(s, 0, count, &request), count);
        return out;
    }

    Dialogs dialogs;
};

class WrongRiffSize : public StoredWaveSong, public testing::WithParamInterface<std::uint32_t> {};

TEST_P(WrongRiffSize, TheSongOpensAgainWhole)
{
    const std::string path = (folder / "stream.vks").string();
    const std::vector<std::uint8_t> file = saveSongOfALargeWave(GetParam(), path);
    const std::vector<std::int16_t> expected = soxFrames((folder / "stream.wav").string());
    ASSERT_EQ(expected.size(), 30u * 48000u * 2u);
    const std::vector<std::uint8_t> image = readWhole(path);
    ASSERT_NE(std::search(image.begin(), image.end(), file.begin(), file.end()), image.end())
        << "the song holds the whole file";

    Song* before = current();
    openWithKeys(path);
    EXPECT_FALSE(shown("Marvane Alert: Error opening file"));
    ASSERT_NE(current(), before) << "the song opens";
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_TRUE(status == statusWith("Loaded successfully"));
    EXPECT_TRUE(boxFrames() == expected) << "sox's frames";
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_TRUE(current()->hasFileName);
    EXPECT_EQ(current()->title, "stream.vks");
}

INSTANTIATE_TEST_SUITE_P(Sizes, WrongRiffSize, testing::Values(0xFFFFFFFFu, 36u),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                             return std::string(info.param == 36 ? "SizeOfTheHeader" : "SizeUnknown");
                         });

TEST_F(StoredWaveSong, AStoredWaveCutShortIsNamedAndSaveAsksForAName)
{
    const std::string path = (folder / "cut.vks").string();
    (void)saveSongOfALargeWave(std::nullopt, path);
    const std::vector<std::int16_t> all = soxFrames((folder / "stream.wav").string());
    ASSERT_EQ(all.size(), 30u * 48000u * 2u);
    // The one record's data loses its last second: the record, the sample
    // chunk and the container shrink with it.
    std::vector<std::uint8_t> image = readWhole(path);
    const std::string tag = "SMPS";
    const std::size_t smps = std::size_t(std::search(image.begin(), image.end(), tag.begin(), tag.end()) - image.begin());
    ASSERT_LT(smps + 24, image.size());
    ASSERT_EQ(le32(image, smps + 8), 1u);
    const std::size_t body = smps + 24;
    const std::uint32_t stored = le32(image, body - 4);
    constexpr std::uint32_t CUT = 48000 * 4;
    image.erase(image.begin() + std::ptrdiff_t(body + stored - CUT), image.begin() + std::ptrdiff_t(body + stored));
    putLe32(image, body - 4, stored - CUT);
    putLe32(image, smps + 4, le32(image, smps + 4) - CUT);
    putLe32(image, 4, std::uint32_t(image.size() - 8));
    writeWhole(path, image);

    Song* before = current();
    openWithKeys(path);
    ASSERT_NE(current(), before) << "the song opens with what there is";
    EXPECT_TRUE(boxFrames() == std::vector<std::int16_t>(all.begin(), all.end() - CUT / 2)) << "the frames there are";
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_FALSE(status == statusWith("Loaded successfully"));
    EXPECT_TRUE(status == statusWith(std::string(loadString(STR_CORRUPT_SAMPLE_CHUNK))))
        << "the status line names the damage";

    const std::string elsewhere = (folder / "mended.vks").string();
    const int asked = dialogs.saveRequests;
    dialogs.saves = {elsewhere};
    tap('S', true);
    waitForJobs();
    EXPECT_EQ(dialogs.saveRequests, asked + 1) << "the save dialog asked for a name";
    EXPECT_FALSE(shown("Marvane Request: Overwrite existing file?"));
    EXPECT_TRUE(readWhole(path) == image) << "the file is as it was";
    ASSERT_TRUE(std::filesystem::exists(elsewhere));
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_TRUE(current()->hasFileName);
    EXPECT_EQ(current()->folder + current()->title, elsewhere);
}

}  // namespace
