// The options dialog saved while a song save thread compresses the song's
// samples: the settings file is written at once and the settings the thread
// does not read (play follow, the mix-buffer length) apply at once, while
// those it reads (the "Save smaller files" switch for the effect records, the
// MP3 encoder's choice for each sample it compresses) take effect when it is
// done, so the song is saved as the settings said when its save began. The
// program on SDL's dummy driver, the real save thread kept busy by a long sox
// sound, the real options dialog opened with the Config control.
#include "StudioFixture.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/Players.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Mp3EncoderSystem.h"
#include "shell/SongJobs.h"
#include "shell/commands/UserCommand.h"
#include "shell/controls/SkinTables.h"
#include "shell/dialogs/Options.h"
#include "shell/dialogs/OptionsDialog.h"
#include "shell/dialogs/SettingsFile.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/Trays.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace effects_e2e;
using ui::WindowHandle;

WindowHandle dialog() { return ui::windowFromParam(Options::instance()->dialogWindow); }
WindowHandle control(std::int32_t id) { return ui::dialogItem(dialog(), id); }

// What a person's click or choice makes the control tell the dialog.
void clickItem(std::int32_t id)
{
    (void)ui::sendMessage(dialog(), ui::WM_COMMAND, std::uint32_t(id) | (ui::BN_CLICKED << 16),
                          ui::toParam(control(id)));
}
void toggle(std::int32_t id)
{
    const bool on = ui::sendMessage(control(id), ui::BM_GETCHECK, 0, 0) != 0;
    (void)ui::sendMessage(control(id), ui::BM_SETCHECK, on ? 0 : 1, 0);
    clickItem(id);
}
// Chooses the first bitrate of the list other than `now`; its value, or 0.
std::int32_t chooseOtherBitrate(std::int32_t now)
{
    const WindowHandle list = control(OPTION_BITRATE_LIST);
    const auto count = ui::sendMessage(list, ui::CB_GETCOUNT, 0, 0);
    for (std::intptr_t row = 0; row < count; ++row) {
        const auto value = std::int32_t(ui::sendMessage(list, ui::CB_GETITEMDATA, std::uintptr_t(row), 0));
        if (value <= 0 || value == now)
            continue;
        (void)ui::sendMessage(list, ui::CB_SETCURSEL, std::uintptr_t(row), 0);
        (void)ui::sendMessage(dialog(), ui::WM_COMMAND,
                              std::uint32_t(OPTION_BITRATE_LIST) | (ui::CBN_SELCHANGE << 16), ui::toParam(list));
        return value;
    }
    return 0;
}

enum class Change { saveSmallerFiles, bitrate };

struct Case {
    const char* name;
    Change change;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OptionsDuringSave : public StudioFixture, public ::testing::WithParamInterface<Case> {
protected:
    std::uintptr_t window() const { return std::uintptr_t(ui::toParam(app->mainWindow.handle)); }

    Sample* pooled(const std::string& name, const std::string& synth)
    {
        Sample* sample = makeSound(name, synth);
        CriticalSectionLock guard(skinUi()->lock);
        relayoutTrays();
        return sample;
    }
    // A compressed VKS save of the current song to `path`, serving until its
    // progress box shows; the long sound is used by no box, so both
    // questions come.
    bool startCompressedSave(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        responder.push(ui::IDNO);   // "Remove all unused samples?"
        responder.push(ui::IDYES);  // "MP3 compress all samples?"
        {
            CriticalSectionLock guard(skinUi()->lock);
            if (!startSongSaveTo(0, window(), current(), path.string()))
                return false;
        }
        return serve([] { return trackInterface()->progressVisible.load() != 0; }, 10000) &&
               !isSongFileThreadIdle();
    }
    bool waitForThread()
    {
        const bool ended = serve([] { return isSongFileThreadIdle(); }, 240000);
        idle(100);  // the window joins the thread
        songFileThreads().joinFinished();
        return ended;
    }
    void openConfig()
    {
        const SkinControlDesc* config = findSkinControlDesc(CONTROL_CONFIG);
        ASSERT_NE(config, nullptr);
        click({config->x + config->width / 2, config->y + config->height / 2});
        ASSERT_TRUE(ui::isWindow(dialog())) << "Config opened the options dialog";
    }
    std::filesystem::path settingsFile() const { return folder / "System" / "Vesko.cfg"; }
};

// Save in the options dialog during a compressed save: the song's bytes are
// those of the same save made without the dialog.
TEST_P(OptionsDuringSave, TheSongIsSavedAsTheSettingsSaidWhenItsSaveBegan)
{
    if (SamplePool::instance()->hasMp3Encoder() == 0)
        GTEST_SKIP() << "no MP3 encoder in this build";
    // The long sound keeps the first compression busy; the second sound is
    // compressed after it, and its box holds an effect that is switched off.
    ASSERT_NE(pooled("long.wav", "240 sine 220 gain -6"), nullptr);
    Sample* tone = pooled("tone.wav", "3 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Point middle;
        SampleBox* box = placeBox(*current(), 0, tone, &middle);
        ASSERT_NE(box, nullptr);
        EffectRecord* echo = pluginSystem().findEffectByName("Echo");
        ASSERT_NE(echo, nullptr);
        ASSERT_NE(createEffectInstance(echo, &box->effectChain), nullptr);
        ASSERT_EQ(box->effectChain->active, 0) << "the instance is switched off";
    }
    const bool smaller = saveSmallerFiles() != 0;
    const std::int32_t bitrate = mp3EncoderSystem()->selectedBitrate;
    const bool follow = trackInterface()->playFollow != 0;
    const std::int32_t length = playerBufferMs();
    const std::int32_t otherLength = length == 300 ? 50 : 300;

    // The save as the settings are.
    const std::filesystem::path plain = folder / "plain" / "song.vks";
    ASSERT_TRUE(startCompressedSave(plain));
    ASSERT_TRUE(waitForThread());
    const std::vector<std::uint8_t> expected = readWhole(plain.string());
    ASSERT_FALSE(expected.empty());

    // The same save, the options dialog saved while it compresses.
    const std::filesystem::path busy = folder / "busy" / "song.vks";
    ASSERT_TRUE(startCompressedSave(busy));
    ASSERT_NO_FATAL_FAILURE(openConfig());
    std::int32_t chosenBitrate = bitrate;
    if (GetParam().change == Change::saveSmallerFiles) {
        toggle(OPTION_SAVE_SMALLER_FILES);
    } else {
        chosenBitrate = chooseOtherBitrate(bitrate);
        ASSERT_NE(chosenBitrate, 0) << "the codec offers another bitrate";
    }
    toggle(OPTION_PLAY_FOLLOW);
    (void)ui::sendMessage(control(OPTION_MIX_BUFFER), ui::TBM_SETPOS, 0, std::uintptr_t(otherLength / 50));
    clickItem(OPTION_SAVE);
    ASSERT_FALSE(ui::isWindow(dialog()));
    ASSERT_FALSE(isSongFileThreadIdle()) << "the dialog was saved while the song was being saved";

    // The file of settings at once, and what the thread does not read at once.
    Settings stored;
    ASSERT_EQ(readSettingsFile(settingsFile().string(), stored, nullptr), SettingsFileResult::ok);
    EXPECT_EQ(stored.saveSmallerFilesOn != 0, GetParam().change == Change::saveSmallerFiles ? !smaller : smaller);
    EXPECT_EQ(stored.encoderBitrate, chosenBitrate);
    EXPECT_EQ(trackInterface()->playFollow != 0, !follow) << "play follow applies at once";
    EXPECT_EQ(playerBufferMs(), otherLength) << "the mix-buffer length applies at once";

    ASSERT_TRUE(waitForThread());
    const std::vector<std::uint8_t> saved = readWhole(busy.string());
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected) << "the song as the settings said when its save began";

    // Once the song is saved, the settings it read are in force.
    ASSERT_TRUE(serve(
        [&] {
            return (saveSmallerFiles() != 0) == stored.saveSmallerFilesOn &&
                   mp3EncoderSystem()->selectedBitrate == chosenBitrate;
        },
        2000));
    EXPECT_EQ(trackInterface()->playFollow != 0, !follow);
}

INSTANTIATE_TEST_SUITE_P(Changes, OptionsDuringSave,
                         ::testing::Values(Case{"SaveSmallerFiles", Change::saveSmallerFiles},
                                           Case{"Bitrate", Change::bitrate}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
