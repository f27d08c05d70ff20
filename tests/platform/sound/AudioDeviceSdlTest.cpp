// The device layer's SDL backend on SDL's "dummy" driver and on its "disk"
// driver, which writes everything it plays to a file.

#include "platform/sound/AudioDeviceSdl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr AudioRingFormat kStereo16{2, 44100, 16};

// Polls until done() or a generous bound; the bound only keeps a broken
// driver from hanging the run.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// Selects an SDL audio driver for the objects made while it lives.
class Driver {
public:
    explicit Driver(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) previous = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~Driver() {
        if (previous.empty()) unsetenv("SDL_AUDIODRIVER");
        else setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    }

private:
    std::string previous;
};

void fillRamp(AudioRing& ring) {
    AudioRegion r;
    ASSERT_EQ(ring.lock(0, ring.sizeBytes(), &r), AudioLockResult::Ok);
    auto* s = static_cast<std::uint8_t*>(r.part1);
    for (std::uint32_t i = 0; i < r.bytes1 / 2; ++i) {
        std::int16_t v = static_cast<std::int16_t>((i * 37) % 60000 - 30000);
        std::memcpy(s + 2 * i, &v, 2);
    }
    ASSERT_TRUE(ring.unlock(r));
}

TEST(AudioDeviceSdlDummy, PlaysARingWhoseCursorMovesAndStops) {
    Driver driver("dummy");
    std::vector<AudioDeviceInfo> devices;
    ASSERT_TRUE(AudioDeviceSdl::listDevices(&devices));
    for (const AudioDeviceInfo& d : devices) EXPECT_EQ(d.module, "dummy");
    EXPECT_EQ(AudioDeviceSdl::create(std::int32_t(devices.size()) + 5), nullptr);

    auto device = AudioDeviceSdl::create(-1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->createRing({3, 44100, 16}, 1200), nullptr);
    EXPECT_EQ(device->createRing(kStereo16, 1202), nullptr);
    auto ring = device->createRing(kStereo16, 32768 * 4);
    ASSERT_NE(ring, nullptr);

    AudioRegion r;
    ASSERT_EQ(ring->lock(ring->sizeBytes() - 1000, 4000, &r), AudioLockResult::Ok);
    EXPECT_EQ(r.bytes1, 1000u);
    EXPECT_EQ(r.bytes2, 3000u);
    EXPECT_TRUE(ring->unlock(r));

    std::uint32_t c = 1;
    ASSERT_TRUE(ring->playCursor(&c));
    EXPECT_EQ(c, 0u);
    ASSERT_TRUE(ring->play());
    EXPECT_TRUE(eventually([&] { return ring->playCursor(&c) && c != 0; }));
    EXPECT_EQ(c % 4, 0u);
    ASSERT_TRUE(ring->stop());
    ASSERT_TRUE(ring->setPlayCursor(4 * 1000 + 2));
    ASSERT_TRUE(ring->playCursor(&c));
    EXPECT_EQ(c, 4000u) << "the cursor stays on a frame";
    std::int32_t v = 0;
    ASSERT_TRUE(ring->setVolume(-15000));
    ASSERT_TRUE(ring->volume(&v));
    EXPECT_EQ(v, -10000);
    EXPECT_TRUE(ring->restore());
    EXPECT_EQ(ring->lock(0, 4, &r), AudioLockResult::Ok);
}

// What the disk driver wrote while the ring played from `start`.
std::vector<std::uint8_t> playToDisk(const std::string& file, std::int32_t volume, std::uint32_t start,
                                     std::vector<std::uint8_t>* ringBytes) {
    Driver driver("disk");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    std::vector<std::uint8_t> written;
    {
        auto device = AudioDeviceSdl::create(-1);
        EXPECT_NE(device, nullptr);
        if (!device) return written;
        auto ring = device->createRing(kStereo16, 4096 * 4);
        EXPECT_NE(ring, nullptr);
        if (!ring) return written;
        fillRamp(*ring);
        AudioRegion r;
        EXPECT_EQ(ring->lock(0, ring->sizeBytes(), &r), AudioLockResult::Ok);
        ringBytes->assign(static_cast<std::uint8_t*>(r.part1), static_cast<std::uint8_t*>(r.part1) + r.bytes1);
        EXPECT_TRUE(ring->unlock(r));
        EXPECT_TRUE(ring->setVolume(volume));
        EXPECT_TRUE(ring->setPlayCursor(start));
        EXPECT_TRUE(ring->play());
        const auto enough = std::uintmax_t(ring->sizeBytes()) * 6;
        EXPECT_TRUE(eventually([&] {
            std::error_code ec;
            auto n = std::filesystem::file_size(file, ec);
            return !ec && n >= enough;
        }));
        ring->stop();
    }  // closing the device closes the file
    std::ifstream in(file, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), {});
    // The driver writes silence while the device is paused: before play
    // and after stop.
    std::size_t lead = 0;
    while (lead + 4 <= written.size() && std::all_of(written.begin() + lead, written.begin() + lead + 4,
                                                       [](std::uint8_t b) { return b == 0; }))
        lead += 4;
    written.erase(written.begin(), written.begin() + std::ptrdiff_t(lead));
    written.resize(std::min(written.size(), ringBytes->size() * 3));
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    return written;
}

struct AudioDeviceSdlDisk : ::testing::Test {
    std::string file = (std::filesystem::temp_directory_path() /
                        ("marvane-disk-" + std::to_string(::getpid()) + ".raw")).string();
    void TearDown() override { std::filesystem::remove(file); }
};

TEST_F(AudioDeviceSdlDisk, WritesTheRingOverAndOverFromTheCursor) {
    for (std::uint32_t start : {0u, 4u * 1000}) {
        std::vector<std::uint8_t> ring;
        std::vector<std::uint8_t> out = playToDisk(file, 0, start, &ring);
        ASSERT_GE(out.size(), ring.size() * 3);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], ring[(start + i) % ring.size()]) << "byte " << i << " from " << start;
    }
}

TEST_F(AudioDeviceSdlDisk, AppliesTheVolumeInHundredthsOfADecibel) {
    for (std::int32_t volume : {-600, -2000}) {
        std::vector<std::uint8_t> ring;
        std::vector<std::uint8_t> out = playToDisk(file, volume, 0, &ring);
        ASSERT_GE(out.size(), ring.size());
        const double g = audioVolumeGain(volume);
        for (std::size_t i = 0; i + 1 < ring.size(); i += 2) {
            std::int16_t in, got;
            std::memcpy(&in, &ring[i], 2);
            std::memcpy(&got, &out[i], 2);
            ASSERT_LE(std::abs(got - in * g), 1.0) << "sample " << i / 2 << " at " << volume;
        }
    }
    // -10000 is silence: nothing but the paused driver's zeros is written.
    std::vector<std::uint8_t> ring;
    EXPECT_TRUE(playToDisk(file, -10000, 0, &ring).empty());
}

}  // namespace
