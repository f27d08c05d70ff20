// The device layer's SDL backend on SDL's "dummy" driver and on its "disk"
// driver, which writes everything it plays to a file.

#include "platform/sound/AudioDeviceSdl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The song player, the box preview, the sample preview and the MP3 preview
// each make their own device object and ring; the dummy driver gives one
// stream only, which they all share: every ring plays, a stopped one keeps
// its cursor.
TEST(AudioDeviceSdlDummy, EveryRingOfOneSoundDevicePlaysThroughOneStream) {
    Driver driver("dummy");
    std::vector<AudioDeviceInfo> devices;
    ASSERT_TRUE(AudioDeviceSdl::listDevices(&devices));
    std::vector<std::unique_ptr<AudioDeviceSdl>> owners;
    owners.push_back(AudioDeviceSdl::create(-1));
    owners.push_back(AudioDeviceSdl::create(-1));
    // The one device the dummy driver lists is its default device.
    owners.push_back(AudioDeviceSdl::create(devices.empty() ? -1 : 0));
    owners.push_back(AudioDeviceSdl::create(-1));
    const AudioRingFormat formats[] = {kStereo16, kStereo16, {1, 22050, 16}, {2, 32000, 8}};
    std::vector<std::unique_ptr<AudioRing>> rings;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        ASSERT_NE(owners[i], nullptr) << i;
        rings.push_back(owners[i]->createRing(formats[i], 16384 * formats[i].blockAlign()));
        ASSERT_NE(rings.back(), nullptr) << "ring " << i << " found no stream";
    }
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) ASSERT_TRUE(rings[i]->play()) << i;
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        std::uint32_t c = 0;
        EXPECT_TRUE(eventually([&] { return rings[i]->playCursor(&c) && c != 0; })) << "ring " << i;
        EXPECT_EQ(c % formats[i].blockAlign(), 0u);
    }
    std::uint32_t still = 1;
    ASSERT_TRUE(rings.back()->playCursor(&still));
    EXPECT_EQ(still, 0u) << "a ring that does not play does not move";
    // The stream outlives any one ring, and a ring made later joins it.
    rings.front().reset();
    auto later = owners.front()->createRing(kStereo16, 4096 * 4);
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(later->play());
    std::uint32_t c = 0;
    EXPECT_TRUE(eventually([&] { return later->playCursor(&c) && c != 0; }));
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


// Two rings of two device objects, one at 44100 Hz stereo 16-bit with its
// own volume, one at 22050 Hz mono 8-bit, played over each other: the file
// holds the first alone, then both summed with saturation, then the first
// alone; the second ring moved by half the frames it was heard for.
TEST_F(AudioDeviceSdlDisk, MixesTheRingsThatPlayEachFromItsOwnCursor) {
    Driver driver("disk");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "2", 1);
    constexpr std::int32_t volume = -600;
    constexpr std::int32_t constant = 40;  // the 8-bit ring's value above its centre
    std::vector<std::uint8_t> ramp;
    std::uint32_t movedB = 0;
    {
        auto deviceA = AudioDeviceSdl::create(-1);
        auto deviceB = AudioDeviceSdl::create(-1);
        ASSERT_NE(deviceA, nullptr);
        ASSERT_NE(deviceB, nullptr);
        auto a = deviceA->createRing(kStereo16, (1u << 17) * 4);
        auto b = deviceB->createRing({1, 22050, 8}, 1u << 16);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr) << "the second ring found no stream";
        fillRamp(*a);
        AudioRegion r;
        ASSERT_EQ(a->lock(0, a->sizeBytes(), &r), AudioLockResult::Ok);
        ramp.assign(static_cast<std::uint8_t*>(r.part1), static_cast<std::uint8_t*>(r.part1) + r.bytes1);
        ASSERT_TRUE(a->unlock(r));
        ASSERT_EQ(b->lock(0, b->sizeBytes(), &r), AudioLockResult::Ok);
        std::memset(r.part1, 128 + constant, r.bytes1);
        ASSERT_TRUE(b->unlock(r));
        ASSERT_TRUE(a->setVolume(volume));
        auto grownBy = [&](std::uintmax_t frames) {
            std::error_code ec;
            const std::uintmax_t from = std::filesystem::file_size(file, ec);
            return eventually([&] {
                auto n = std::filesystem::file_size(file, ec);
                return !ec && n >= from + frames * 4;
            });
        };
        ASSERT_TRUE(a->play());
        ASSERT_TRUE(grownBy(8192));
        ASSERT_TRUE(b->play());
        ASSERT_TRUE(grownBy(8192));
        ASSERT_TRUE(b->stop());
        ASSERT_TRUE(grownBy(8192));
        ASSERT_TRUE(a->stop());
        ASSERT_TRUE(b->playCursor(&movedB));
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<std::int16_t> rec(bytes.size() / 2);
    std::memcpy(rec.data(), bytes.data(), rec.size() * 2);
    std::size_t at = 0;
    while (at + 1 < rec.size() && rec[at] == 0 && rec[at + 1] == 0) at += 2;
    const std::int64_t g = std::lround(audioVolumeGain(volume) * 65536.0);
    // 0: the first ring alone, 1: both, 2: the first alone again.
    int part = 0;
    std::size_t both = 0;
    std::size_t frame = 0;
    for (; at + 1 < rec.size() && frame < ramp.size() / 4; at += 2, ++frame) {
        std::int32_t alone[2];
        bool isAlone = true;
        bool isBoth = true;
        for (int ch = 0; ch < 2; ++ch) {
            std::int16_t v;
            std::memcpy(&v, &ramp[frame * 4 + 2 * std::size_t(ch)], 2);
            alone[ch] = std::int32_t((v * g + 32768) >> 16);
            isAlone = isAlone && rec[at + std::size_t(ch)] == alone[ch];
            isBoth = isBoth && rec[at + std::size_t(ch)] == std::clamp(alone[ch] + constant * 256, -32768, 32767);
        }
        if (rec[at] == 0 && rec[at + 1] == 0 && part == 2) break;  // stopped
        if (part == 0 && isBoth) part = 1;
        if (part == 1 && isAlone) part = 2;
        ASSERT_TRUE(part == 1 ? isBoth : isAlone) << "frame " << frame << " in part " << part;
        if (part == 1) ++both;
    }
    EXPECT_EQ(part, 2);
    EXPECT_GE(both, 4096u);  // the file grows by whole buffers: less than was waited for
    EXPECT_NEAR(double(movedB), both / 2.0, 1.0) << "the 22050 Hz ring moved by what was heard of it";
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
}


// The disk driver writing to /dev/full loses its device at the first write
// that fails, as an unplugged device is lost: every ring on it reports a
// lost buffer; one restore opens the device again for all of them, and
// both play on.
TEST_F(AudioDeviceSdlDisk, ALostDeviceIsLostForEveryRingAndOneRestoreServesThemAll) {
    Driver driver("disk");
    setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    auto deviceA = AudioDeviceSdl::create(-1);
    auto deviceB = AudioDeviceSdl::create(-1);
    ASSERT_NE(deviceA, nullptr);
    ASSERT_NE(deviceB, nullptr);
    auto a = deviceA->createRing(kStereo16, 4096 * 4);
    auto b = deviceB->createRing({1, 22050, 16}, 4096 * 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(a->play());
    ASSERT_TRUE(b->play());
    AudioRegion r;
    EXPECT_TRUE(eventually([&] { return a->lock(0, 4, &r) == AudioLockResult::BufferLost; }));
    EXPECT_EQ(b->lock(0, 2, &r), AudioLockResult::BufferLost) << "the device is lost for every ring";

    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ASSERT_TRUE(a->restore());
    EXPECT_EQ(b->lock(0, 2, &r), AudioLockResult::Ok) << "restored once for both";
    EXPECT_TRUE(b->unlock(r));
    EXPECT_TRUE(b->restore()) << "nothing left to restore";
    std::uint32_t ca = 0;
    std::uint32_t cb = 0;
    ASSERT_TRUE(a->playCursor(&ca));
    ASSERT_TRUE(b->playCursor(&cb));
    std::uint32_t na = ca;
    std::uint32_t nb = cb;
    EXPECT_TRUE(eventually([&] { return a->playCursor(&na) && b->playCursor(&nb) && na != ca && nb != cb; }))
        << "both play on";
    a.reset();
    b.reset();
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
}

}  // namespace
