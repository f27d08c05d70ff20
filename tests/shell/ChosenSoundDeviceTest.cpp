// The sound device chosen in the options serves every output: the song
// player, the box preview, the tray's sample preview and the MP3 preview.
// The two devices here are two names of one stream (a card without a
// software mixer): a ring is refused on one while the other holds a ring.
// Their rings play through SDL's dummy driver. A chosen device that cannot
// be opened is told of once at the Save.
#include "shell/AppTestSupport.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/AudioDeviceProvider.h"
#include "engine/BoxPreview.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"
#include "engine/SamplePreviewPlayer.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/sound/AudioDeviceSdl.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"
#include "shell/dialogs/Options.h"
#include "shell/dialogs/OptionsDialog.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace {

// Control ids, passed as the last argument of CMD_CONTROL to press a button.
constexpr std::int32_t PLAY = 1;
constexpr std::int32_t STOP = 2;
constexpr std::int32_t M_PLAY = 25;
// The alert's whole text as the responder records it. deviceAlerts() compares complete strings, so
// a change of wording in the program makes its count drop to 0.
const std::string DEVICE_ALERT = "Marvane Alert: Marvane failed to open your audio device driver";

// Wraps real SDL devices and keeps count of the live rings under each device index, which is how
// two names can behave as one stream. It is the installed provider from construction to
// destruction, so it has to exist before the application starts and outlive the application's
// rings.
class OneStreamDevices final : public AudioDeviceProvider {
public:
    OneStreamDevices() { installAudioDeviceProvider(this); }
    ~OneStreamDevices() override { installAudioDeviceProvider(nullptr); }
    // A copy's destructor would uninstall the provider while the original is still in use.
    OneStreamDevices(const OneStreamDevices&) = delete;
    OneStreamDevices& operator=(const OneStreamDevices&) = delete;

    bool listDevices(std::vector<AudioDeviceInfo>& out) override
    {
        // The position in this list is the device index: 0 for the first, 1 for the second. The
        // default device is asked for as -1 and is not listed.
        out = {{"First output", "sdl"}, {"Second output", "sdl"}};
        return true;
    }
    std::unique_ptr<AudioDevice> createDevice(std::int32_t index) override
    {
        // Whatever the index, the real device is SDL's default one; the index serves the
        // bookkeeping alone. A broken device is still created here, and the refusal comes when a
        // ring is asked of it.
        std::unique_ptr<AudioDeviceSdl> sdl = AudioDeviceSdl::create(-1);
        if (sdl == nullptr)
            return nullptr;
        return std::make_unique<Device>(*this, index, std::move(sdl));
    }

    // The device of every ring made, in order, and of every ring refused.
    [[nodiscard]] std::vector<std::int32_t> made()
    {
        std::scoped_lock guard(mutex);
        return madeOn;
    }
    [[nodiscard]] std::vector<std::int32_t> refused()
    {
        std::scoped_lock guard(mutex);
        return refusedOn;
    }
    [[nodiscard]] int live(std::int32_t index)
    {
        // The lookup adds a zero entry for an index not seen before. That does not disturb
        // createRing(), which looks for counts above 0.
        std::scoped_lock guard(mutex);
        return liveOn[index];
    }
    // Refuses rings on this index from now on. Rings that already live there go on, and nothing
    // mends the device again.
    void breakDevice(std::int32_t index)
    {
        std::scoped_lock guard(mutex);
        broken.insert(index);
    }

private:
    // Passes each call on to the SDL ring; what it adds is the destructor, which takes the ring
    // off the live count.
    class Ring final : public AudioRing {
    public:
        Ring(OneStreamDevices& owner, std::int32_t index, std::unique_ptr<AudioRing> inner)
            : owner(owner), index(index), inner(std::move(inner))
        {
        }
        ~Ring() override
        {
            // The real ring goes first and the count drops after it, so another index is not
            // granted a ring while this one still holds the stream.
            inner.reset();
            std::scoped_lock guard(owner.mutex);
            --owner.liveOn[index];
        }
        std::uint32_t sizeBytes() const override { return inner->sizeBytes(); }
        const AudioRingFormat& format() const override { return inner->format(); }
        AudioLockResult lock(std::uint32_t offset, std::uint32_t count, AudioRegion* region) override
        {
            return inner->lock(offset, count, region);
        }
        bool unlock(const AudioRegion& region) override { return inner->unlock(region); }
        bool restore() override { return inner->restore(); }
        bool isLost() const override { return inner->isLost(); }
        bool play() override { return inner->play(); }
        bool stop() override { return inner->stop(); }
        bool isPlaying() const override { return inner->isPlaying(); }
        bool setPlayCursor(std::uint32_t bytes) override { return inner->setPlayCursor(bytes); }
        bool playCursor(std::uint32_t* bytes) override { return inner->playCursor(bytes); }
        bool setVolume(std::int32_t hundredthsDb) override { return inner->setVolume(hundredthsDb); }
        bool volume(std::int32_t* hundredthsDb) const override { return inner->volume(hundredthsDb); }

    private:
        // Has to outlive the ring, whose destructor locks the owner's mutex and changes its count.
        OneStreamDevices& owner;
        std::int32_t index;
        std::unique_ptr<AudioRing> inner;
    };

    class Device final : public AudioDevice {
    public:
        Device(OneStreamDevices& owner, std::int32_t index, std::unique_ptr<AudioDeviceSdl> sdl)
            : owner(owner), index(index), sdl(std::move(sdl))
        {
        }
        std::unique_ptr<AudioRing> createRing(const AudioRingFormat& format, std::uint32_t sizeBytes) override
        {
            // Held from the check to the count, so two threads asking for different indexes cannot
            // both find the stream free.
            std::scoped_lock guard(owner.mutex);
            // Taken means broken, or held under another index. With one ring live on -1, a request
            // on 1 is refused while a second ring on -1 is granted, so an output can move only
            // after all rings on the old index are gone.
            bool taken = owner.broken.count(index) != 0;
            for (const auto& [other, count] : owner.liveOn)
                taken = taken || (other != index && count > 0);
            if (taken) {
                owner.refusedOn.push_back(index);
                return nullptr;
            }
            std::unique_ptr<AudioRing> ring = sdl->createRing(format, sizeBytes);
            // A failure of SDL itself is recorded neither as made nor as refused, and the live
            // count stays as it was.
            if (ring == nullptr)
                return nullptr;
            owner.madeOn.push_back(index);
            // Paired with the decrement in ~Ring().
            ++owner.liveOn[index];
            return std::make_unique<Ring>(owner, index, std::move(ring));
        }

    private:
        OneStreamDevices& owner;
        std::int32_t index;
        std::unique_ptr<AudioDeviceSdl> sdl;
    };

    // Guards the four members below.
    std::mutex mutex;
    // This list and the refusals only grow; a test notes the size beforehand and looks at what
    // came after it.
    std::vector<std::int32_t> madeOn;
    std::vector<std::int32_t> refusedOn;
    std::map<std::int32_t, int> liveOn;
    std::set<std::int32_t> broken;
};

class ChosenSoundDevice : public AppFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Set before the application starts, because its outputs open their rings during start-up.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(startApp(50));
    }
    void TearDown() override
    {
        // The application goes before the base fixture is torn down, and its rings are released
        // while `devices` still exists.
        stopApp(4000);
        ShellFixture::TearDown();
    }

    static ui::WindowHandle optionsDialog() { return ui::windowFromParam(Options::instance()->dialogWindow); }
    static void sendCommand(std::int32_t id, std::uint32_t code)
    {
        // As in Win32, the low 16 bits carry the control id and the high 16 bits the notification
        // code, with the control's handle as the second parameter.
        ui::WindowHandle dialog = optionsDialog();
        (void)ui::sendMessage(dialog, ui::WM_COMMAND, std::uint32_t(id) | (code << 16),
                              ui::toParam(ui::dialogItem(dialog, id)));
    }
    // The options dialog opened with the Config control, the device list's
    // item chosen, Save pressed.
    static void saveWithDevice(std::int32_t item)
    {
        dispatchCommand(CMD_CONTROL, 0, CONTROL_CONFIG);
        ASSERT_TRUE(ui::isWindow(optionsDialog()));
        // CB_SETCURSEL answers with the item it selected, so this also proves that the list has
        // such an item.
        ASSERT_EQ(ui::sendMessage(ui::dialogItem(optionsDialog(), OPTION_DEVICE_LIST), ui::CB_SETCURSEL,
                                  std::uintptr_t(item), 0),
                  item);
        // Selecting by message sends no change notice of its own in Win32, so the dialog is told
        // here as if the user had picked the item.
        sendCommand(OPTION_DEVICE_LIST, ui::CBN_SELCHANGE);
        sendCommand(OPTION_SAVE, ui::BN_CLICKED);
        (void)serve([] { return false; }, 100);
        ASSERT_FALSE(ui::isWindow(optionsDialog()));
        // Holds for a device that cannot be opened too: the choice is kept.
        EXPECT_EQ(Options::instance()->current().deviceIndex, item);
    }
    // Counts from the start of the test, not since the last call.
    std::size_t deviceAlerts()
    {
        const std::vector<std::string> shown = responder.shown();
        return std::size_t(std::count(shown.begin(), shown.end(), DEVICE_ALERT));
    }
    static SampleBox* addBoxWithEcho(Sample* sample)
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = trackInterface()->currentSong;
        MusicalTime at;
        EffectRecord* echo = findEffectByName("Echo");
        // Everything that can be missing is checked before the song is touched; the box goes to
        // time 0 on track 0.
        if (song == nullptr || echo == nullptr || !at.setTempo(song->bpm, song->grid) || !at.setSeconds(0.0))
            return nullptr;
        // Taken inside the skin lock and held until the effect is active and current, so a render
        // under this lock does not meet a half-built box.
        std::scoped_lock render(RenderLock::instance());
        SampleBox* box = song->addBox(at, 0, sample);
        EffectInstance* instance = box ? createEffectInstance(echo, &box->effectChain) : nullptr;
        if (instance == nullptr || !setEffectInstanceActive(instance, true))
            return nullptr;
        // Leaves Echo as if its panel were open on this box, which the box preview started by
        // M_PLAY depends on.
        pluginSystem().setCurrentEffect(echo);
        echo->object = box;
        return box;
    }

    // As a member it is constructed before SetUp() and destroyed after TearDown(), which brackets
    // the application's whole life.
    OneStreamDevices devices;
};

TEST_F(ChosenSoundDevice, EveryOutputPlaysOnTheChosenDevice)
{
    EXPECT_EQ(responder.shown(), std::vector<std::string>{}) << "no alert at start-up";
    EXPECT_GT(devices.live(-1), 0) << "the outputs start on the default device";
    // 0.005 s of square wave and 0.495 s of padding make half a second.
    Sample* click = soxPoolSample("click", "synth 0.005 square 1000 vol 0.5 pad 0 0.495");
    Sample* tone = soxPoolSample("tone", "synth 30 sine 440 vol 0.3", true);  // past the in-memory limit
    ASSERT_NE(click, nullptr);
    ASSERT_NE(tone, nullptr);
    ASSERT_EQ(tone->kind, SAMPLE_KIND_MP3);
    ASSERT_TRUE(tone->sourceInfo && tone->sourceInfo->primaryStream != 0) << "the MP3 is read from its stream";
    ASSERT_NE(addBoxWithEcho(click), nullptr);

    // Rings from start-up are on the default device; those from this index on must be on device 1.
    const std::size_t before = devices.made().size();
    saveWithDevice(1);
    EXPECT_EQ(responder.shown(), std::vector<std::string>{}) << "no alert at the Save";
    // One ring left on -1 while another output asked for device 1 would have been recorded here.
    EXPECT_EQ(devices.refused(), std::vector<std::int32_t>{}) << "no output was refused the device";
    EXPECT_EQ(devices.live(-1), 0) << "nothing is left on the default device";
    // The two previews of samples open their rings when they are first used, so they are not
    // counted yet.
    EXPECT_EQ(devices.live(1), 2) << "the song player and the box preview are on the chosen device";

    dispatchCommand(CMD_CONTROL, 0, PLAY);
    ASSERT_TRUE(isPlaying());
    EXPECT_TRUE(serve([] { return playerPlayTime() > 0.3; }, 15000)) << "the song's clock runs";
    dispatchCommand(CMD_CONTROL, 0, STOP);
    ASSERT_TRUE(serve([] { return !isPlaying(); }, 3000));

    dispatchCommand(CMD_CONTROL, 0, M_PLAY);
    ASSERT_TRUE(isBoxPreviewPlaying());
    // The position is negative during the silence ahead of the box, so passing -0.5 shows the
    // clock moving before the box itself begins.
    EXPECT_TRUE(serve([] { return boxPreviewPosition() > -0.5; }, 15000)) << "the box preview plays";
    dispatchCommand(CMD_CONTROL, 0, 26);  // mStop
    ASSERT_TRUE(serve([] { return !isBoxPreviewPlaying(); }, 3000));

    // The tray's preview of a WAV, alone, then of an MP3 through the decoder.
    startPreview(click, trackInterface()->currentSong);
    ASSERT_NE(samplePreviewPlayer(), nullptr);
    EXPECT_TRUE(samplePreviewPlayer()->isOpen()) << "the tray preview has its device";
    EXPECT_TRUE(serve([] { return samplePreviewPlayer()->playedSamples() > 4410; }, 15000)) << "and plays";
    stopPreview();
    // An MP3 is played by the pool's decoder rather than the tray's player, so its stream is what
    // has to be asked.
    Mp3DecoderManager& decoder = SamplePool::instance()->decoder;
    const auto stream = std::int32_t(tone->sourceInfo->primaryStream);
    startPreview(tone, trackInterface()->currentSong);
    EXPECT_TRUE(serve([&] { return decoder.isPlaying(stream); }, 5000)) << "the MP3 preview plays";
    stopPreview();

    const std::vector<std::int32_t> made = devices.made();
    // At least four, since an output may open more than one ring.
    ASSERT_GE(made.size(), before + 4) << "song player, box preview, tray preview, MP3 preview";
    for (std::size_t i = before; i < made.size(); ++i)
        EXPECT_EQ(made[i], 1) << "ring " << i << " after the Save";
    EXPECT_EQ(devices.refused(), std::vector<std::int32_t>{});
}

TEST_F(ChosenSoundDevice, AChosenDeviceThatCannotOpenIsToldOnceAtTheSave)
{
    EXPECT_EQ(deviceAlerts(), 0u);
    // Broken after start-up, so the outputs did open on the default device and fail only when they
    // move.
    devices.breakDevice(1);
    saveWithDevice(1);
    // The song player and the box preview both move at the Save, yet their failures are told in a
    // single box.
    EXPECT_EQ(deviceAlerts(), 1u) << "one box for every output that moved there";
    // The outputs stay silent; playing starts no other box.
    dispatchCommand(CMD_CONTROL, 0, PLAY);
    (void)serve([] { return false; }, 200);
    dispatchCommand(CMD_CONTROL, 0, STOP);
    EXPECT_EQ(deviceAlerts(), 1u);
}

}  // namespace
