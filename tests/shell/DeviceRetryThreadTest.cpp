// A sound device that is lost while the song or the tray's MP3 preview plays
// is tried again until it can be opened, and then the outputs that played
// play on, with an output started while it was lost. SDL's disk
// driver writes into a FIFO whose reader goes away (the device is lost);
// its file then cannot be made (the folder is gone) until the test makes
// the folder again.
#include "shell/AppTestSupport.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/BoxPreview.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"
#include "shell/tracks/TrackInterface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

constexpr std::int32_t PLAY = 1;
constexpr std::int32_t STOP = 2;
constexpr std::int32_t M_PLAY = 25;

// Reads the FIFO as the device writes it (opening it again whenever the
// device closes and opens it), until told to go away.
class FifoReader {
public:
    explicit FifoReader(std::string path) : path(std::move(path)), thread([this] { run(); }) {}
    ~FifoReader() { leave(); }
    // The reader closes the FIFO and reads no more.
    void leave()
    {
        gone.store(true);
        if (thread.joinable())
            thread.join();
    }
    [[nodiscard]] bool heardSound() const { return sound.load(); }

private:
    void run()
    {
        std::vector<std::int16_t> buffer(16384);
        while (!gone.load()) {
            // Opened without waiting for a writer; reads wait for data.
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd < 0)
                return;
            (void)::fcntl(fd, F_SETFL, 0);
            bool writerSeen = false;
            while (!gone.load()) {
                const ssize_t n = ::read(fd, buffer.data(), buffer.size() * 2);
                if (n < 0)
                    break;
                if (n == 0) {
                    if (writerSeen)
                        break;  // the device closed the FIFO: open it again
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                writerSeen = true;
                for (ssize_t i = 0; i < n / 2; ++i)
                    if (std::abs(int(buffer[std::size_t(i)])) > 1000)
                        sound.store(true);
            }
            ::close(fd);
        }
    }

    std::string path;
    std::atomic<bool> gone{false};
    std::atomic<bool> sound{false};
    std::thread thread;
};

class DeviceRetry : public AppFixture {
protected:
    void SetUp() override
    {
        (void)std::signal(SIGPIPE, SIG_IGN);  // a write into the FIFO without a reader fails instead
        root = std::filesystem::temp_directory_path() / ("marvane-device-retry-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "device");
        output = root / "device" / "out.raw";
        ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0) << std::strerror(errno);
        reader = std::make_unique<FifoReader>(output.string());
        useDiskAudio(output.string());
        ShellFixture::SetUp();
        ASSERT_TRUE(startApp(50));
    }
    void TearDown() override
    {
        stopApp(4000);
        if (reader)
            reader->leave();
        endDiskAudio(output.string());
        ShellFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static SampleBox* addBox(Sample* sample, double seconds)
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = trackInterface()->currentSong;
        MusicalTime at;
        if (song == nullptr || !at.setTempo(song->bpm, song->grid) || !at.setSeconds(seconds))
            return nullptr;
        std::scoped_lock render(RenderLock::instance());
        return song->addBox(at, 0, sample);
    }
    static bool openEcho(SampleBox* box)
    {
        EffectRecord* echo = findEffectByName("Echo");
        if (echo == nullptr)
            return false;
        CriticalSectionLock guard(skinUi()->lock);
        std::scoped_lock render(RenderLock::instance());
        EffectInstance* instance = createEffectInstance(echo, &box->effectChain);
        if (instance == nullptr || !setEffectInstanceActive(instance, true))
            return false;
        pluginSystem().setCurrentEffect(echo);
        echo->object = box;
        return true;
    }
    // Whether the file the device makes again holds sound.
    [[nodiscard]] bool fileHoldsSound() const
    {
        std::ifstream in(output, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::int16_t v = 0;
            std::memcpy(&v, &bytes[i], 2);
            if (std::abs(int(v)) > 1000)
                return true;
        }
        return false;
    }

    // The song plays into the FIFO; its reader goes away with the folder,
    // so the device is lost and cannot be opened; optionally the box
    // preview starts then; the folder comes back.
    void loseTheDeviceWhilePlaying(bool previewStartedWhileLost)
    {
        Sample* tone = soxPoolSample("tone", "synth 30 sine 440 vol 0.3");
        ASSERT_NE(tone, nullptr);
        SampleBox* box = addBox(tone, 0.0);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(openEcho(box));
        dispatchCommand(CMD_CONTROL, 0, PLAY);
        ASSERT_TRUE(isPlaying());
        ASSERT_TRUE(serve([&] { return reader->heardSound() && playerPlayTime() > 0.5; }, 20000))
            << "the song plays into the FIFO";

        std::filesystem::rename(root / "device", root / "gone");
        double heard = playerPlayTime();
        reader->leave();
        // The song's clock stops where the device was lost.
        double last = -1.0;
        ASSERT_TRUE(serve(
            [&] {
                const double now = playerPlayTime();
                const bool still = now == last;
                heard = std::max(heard, now);
                last = now;
                return still;
            },
            20000, 300))
            << "the device is lost";
        EXPECT_FALSE(std::filesystem::exists(output));

        if (previewStartedWhileLost) {
            dispatchCommand(CMD_CONTROL, 0, M_PLAY);
            ASSERT_TRUE(isBoxPreviewPlaying());
            (void)serve([] { return false; }, 300);
            EXPECT_LT(boxPreviewPosition(), -0.5) << "nothing of the preview is heard while the device is lost";
        }

        std::filesystem::create_directories(root / "device");
        EXPECT_TRUE(serve([&] { return fileHoldsSound(); }, 20000))
            << "the device is opened again and plays the song into its new file";
        EXPECT_TRUE(serve([&] { return playerPlayTime() > heard + 0.5; }, 20000))
            << "the song's clock runs on from " << heard;
        if (previewStartedWhileLost) {
            EXPECT_TRUE(serve([] { return boxPreviewPosition() > -0.5; }, 20000))
                << "the box preview started while the device was lost plays";
        }
        dispatchCommand(CMD_CONTROL, 0, STOP);
        EXPECT_TRUE(serve([] { return !isPlaying(); }, 5000));
    }

    std::filesystem::path root;
    std::filesystem::path output;
    std::unique_ptr<FifoReader> reader;
};

// The tray's MP3 preview (the decoder's own output) plays alone when the
// device is lost, and plays on once it can be opened again.
TEST_F(DeviceRetry, AnMp3PreviewPlaysOnOnceTheDeviceIsBack)
{
    Sample* tone = soxPoolSample("tone", "synth 30 sine 440 vol 0.3", true);  // past the in-memory limit
    ASSERT_NE(tone, nullptr);
    ASSERT_EQ(tone->kind, SAMPLE_KIND_MP3);
    ASSERT_TRUE(tone->sourceInfo && tone->sourceInfo->primaryStream != 0);
    Mp3DecoderManager& decoder = SamplePool::instance()->decoder;
    const auto stream = std::int32_t(tone->sourceInfo->primaryStream);
    startPreview(tone, trackInterface()->currentSong);
    ASSERT_TRUE(serve([&] { return reader->heardSound() && decoder.isPlaying(stream); }, 20000))
        << "the preview plays into the FIFO";

    std::filesystem::rename(root / "device", root / "gone");
    reader->leave();
    // The device finds its reader gone at its next write and cannot be
    // opened again while the folder is gone.
    (void)serve([] { return false; }, 500);
    EXPECT_FALSE(std::filesystem::exists(output));
    std::filesystem::create_directories(root / "device");
    EXPECT_TRUE(serve([&] { return fileHoldsSound(); }, 20000))
        << "the device is opened again and plays the preview into its new file";
    EXPECT_TRUE(decoder.isPlaying(stream)) << "the preview goes on";
    stopPreview();
    EXPECT_FALSE(decoder.isPlaying(stream));
}

TEST_F(DeviceRetry, TheSongPlaysOnOnceTheDeviceCanBeOpenedAgain)
{
    loseTheDeviceWhilePlaying(false);
}

TEST_F(DeviceRetry, AnOutputStartedWhileTheDeviceIsLostPlaysOnceItIsBack)
{
    loseTheDeviceWhilePlaying(true);
}

}  // namespace
