#pragma once
// Shared by the playback-under-load test: the program started in-process with
// the null sound device on the steady clock (every ring reports to one
// underrun watch), a 16-track song with effects on boxes and tracks, and the
// window work a user does while it plays: repaints, box drags in the track
// area, the effect panel opened and closed, the tray scrolled, and a song
// written to disk on a thread of its own.
#include "AppTestSupport.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongWriter.h"
#include "editors/BuiltinEditors.h"
#include "editors/SongEditor.h"
#include "engine/AudioDeviceProvider.h"
#include "engine/Players.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/EffectSongRecords.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/sound/AudioDeviceClock.h"
#include "platform/sound/AudioDeviceNull.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "samples/SampleSongRecords.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/effects/EffectPanel.h"
#include "shell/dialogs/Options.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/controls/SkinControl.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/commands/UserCommand.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

inline constexpr int BOXES_PER_TRACK = 4;
inline constexpr int LOAD_SECONDS = 12;
inline constexpr int SAMPLE_COUNT = 24;
// Two-second sounds three seconds apart: a drag of a beat never makes boxes overlap.
inline constexpr double BOX_SPACING = 3.0;

// The outputs' devices: null devices on the steady clock, one watch for all.
class SteadyNullDevices final : public AudioDeviceProvider {
public:
    bool listDevices(std::vector<AudioDeviceInfo>& out) override
    {
        out = AudioDeviceNull::listDevices();
        return true;
    }
    std::unique_ptr<AudioDevice> createDevice(std::int32_t) override
    {
        return std::make_unique<AudioDeviceNull>(clock, &watch);
    }
    [[nodiscard]] static double played() { return playerPlayTime(); }

    AudioDeviceSteadyClock clock;
    AudioUnderrunWatch watch;
};

struct LoadRound {
    int step = 0;
    int repaints = 0;
    int drags = 0;
    int panels = 0;
    int scrolls = 0;
    std::vector<bool> movedRight;  // per dragged box: where the next drag goes
};

class PlaybackLoadFixture : public AppFixture {
public:
    [[nodiscard]] const std::filesystem::path& folderPath() const { return folder; }

protected:
    void SetUp() override
    {
        installAudioDeviceProvider(&devices);
        registerBuiltinEditors();
        ShellFixture::SetUp();
        ASSERT_TRUE(startApp(20));
    }
    void TearDown() override
    {
        stopApp(8000);
        installAudioDeviceProvider(nullptr);
        ShellFixture::TearDown();
    }

    // sox-made sounds in the pool (enough rows for the tray to scroll), then
    // a looping 16-track song of them with an effect on every track and on
    // the first box of each; the mix buffer set as the options apply it.
    void buildSong(std::int32_t bufferMs)
    {
        SamplePool* pool = SamplePool::instance();
        ASSERT_NE(pool, nullptr);
        const char* waves[] = {"sine", "square", "triangle", "sawtooth"};
        for (int i = 0; i < SAMPLE_COUNT; ++i) {
            const std::string path = (folder / ("tone" + std::to_string(i) + ".wav")).string();
            const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + path + "' synth 2 " + waves[i % 4] + " " +
                                        std::to_string(110 + 40 * i) + " gain -18 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            std::int32_t error = -1;
            Sample* s = pool->openSample(path, true, &error, false);
            ASSERT_NE(s, nullptr) << path;
            samples.push_back(s);
        }
        ASSERT_TRUE(serve([] { return !analysing(); }, 20000));

        const char* trackEffects[] = {"Echo",   "Reverb",    "Chorus",        "Phaser",
                                      "Vibrato", "Equalizer", "Manual Phaser", "Distortion",
                                      "Resonance filter", "High cutoff filter", "Volume / Panning"};
        CriticalSectionLock guard(skinUi()->lock);
        if (Options* options = Options::instance())
            options->current().mixBufferMs = bufferMs;
        (void)setPlayerBufferMs(bufferMs);
        pluginSystem().setMixBufferMs(bufferMs);
        Song* song = trackInterface()->currentSong;
        ASSERT_NE(song, nullptr);
        for (int track = 0; track < Song::TRACK_COUNT; ++track) {
            for (int b = 0; b < BOXES_PER_TRACK; ++b) {
                MusicalTime at;
                ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
                ASSERT_TRUE(at.setSeconds(BOX_SPACING * b));
                SampleBox* box = song->addBox(at, track, samples[std::size_t(track + b) % samples.size()]);
                ASSERT_NE(box, nullptr);
                if (b == 0) {
                    EffectInstance* echo = createEffectInstance(findEffectByName("Echo"), &box->effectChain);
                    ASSERT_NE(echo, nullptr);
                    ASSERT_TRUE(setEffectInstanceActive(echo, true));
                    firstBoxes.push_back(box);
                }
            }
            EffectRecord* effect = findEffectByName(trackEffects[track % std::size(trackEffects)]);
            ASSERT_NE(effect, nullptr) << trackEffects[track % std::size(trackEffects)];
            EffectInstance* instance = createEffectInstance(effect, &song->tracks[std::size_t(track)].effectChain);
            ASSERT_NE(instance, nullptr);
            ASSERT_TRUE(setEffectInstanceActive(instance, true));
        }
        ASSERT_TRUE(song->leftMarker.setTempo(song->bpm, song->grid));
        ASSERT_TRUE(song->rightMarker.setTempo(song->bpm, song->grid));
        ASSERT_TRUE(song->leftMarker.setSeconds(0.0));
        ASSERT_TRUE(song->rightMarker.setSeconds(BOX_SPACING * BOXES_PER_TRACK));
        if (SongEditor::record() != nullptr)
            song->updateLength(SongEditor::record()->songLength);
        SongEditor::layoutTrackRows();
        relayoutTrays();
    }

    static bool startPlaying()
    {
        setSongLoop(true);
        dispatchCommand(CMD_CONTROL, 0, 1);  // Play
        return serve([] { return isPlaying(); }, 3000);
    }
    static void stopPlaying()
    {
        stopPlayback();
        ASSERT_TRUE(serve([] { return !isPlaying(); }, 3000));
    }

    static ui::Point middle(const ui::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // One step of a user's work; each kind comes round in turn, with a full
    // repaint and the window served between all of them.
    void workTheWindow(LoadRound& round)
    {
        switch (round.step++ % 4) {
        case 0: {
            // A box of the first tracks dragged one beat right, the next time back.
            const std::size_t which = std::size_t(round.drags) % 4;
            round.movedRight.resize(4, false);
            ui::Point from{};
            std::int32_t toX = 0;
            double before = 0.0;
            {
                CriticalSectionLock guard(skinUi()->lock);
                SampleBox* box = firstBoxes[which];
                Song* song = trackInterface()->currentSong;
                SongEditor::layoutTrackRows();
                PluginRect r{};
                SongEditor::boxRect(box, std::int32_t(which), &r);
                from = {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
                if (r.right - r.left < 20 || !SongEditor::isInBoxBody(box, from.x, from.y))
                    break;
                double start = 0.0;
                (void)box->start.seconds(start);
                before = start;
                const double beat = 60.0 / song->bpm;
                const std::int32_t step = song->view.timeToPixel(start + beat) - song->view.timeToPixel(start);
                toX = from.x + (round.movedRight[which] ? -step : step);
            }
            (void)ui::pushMouseMove(from);
            (void)ui::pushMouseButton(from, 1, true);
            (void)serve([] { return false; }, 5);
            const std::int32_t direction = toX > from.x ? 1 : -1;
            (void)ui::pushMouseMove({from.x + direction * (SongEditor::DRAG_THRESHOLD + 2), from.y});
            (void)serve([] { return false; }, 5);
            (void)ui::pushMouseMove({toX, from.y});
            (void)serve([] { return false; }, 5);
            (void)ui::pushMouseButton({toX, from.y}, 1, false);
            (void)serve([] { return false; }, 5);
            double after = 0.0;
            {
                CriticalSectionLock guard(skinUi()->lock);
                (void)firstBoxes[which]->start.seconds(after);
            }
            // Only a drag that moved its box counts.
            if (after != before) {
                round.movedRight[which] = !round.movedRight[which];
                ++round.drags;
            }
            break;
        }
        case 1: {
            // The effect panel opened on a box with an effect, then closed.
            SampleBox* box = firstBoxes[std::size_t(round.step / 4) % firstBoxes.size()];
            bool opened = false;
            {
                CriticalSectionLock guard(skinUi()->lock);
                // As the user does: Echo chosen in the picker, then the box.
                selectEffectByName("Echo");
                openEffectView(box);
                opened = panelObject() == box;
            }
            (void)serve([] { return false; }, 10);
            {
                CriticalSectionLock guard(skinUi()->lock);
                closeCurrentEffect();
            }
            if (opened)
                ++round.panels;
            break;
        }
        case 2: {
            // The tray's scroll bar dragged down and up again.
            const SkinArea* bar = skinUi()->findArea(AREA_ID_TRAY_SCROLL);
            if (bar != nullptr) {
                const ui::Point top{middle(bar->rect).x, bar->rect.top + 4};
                (void)ui::pushMouseMove(top);
                (void)ui::pushMouseButton(top, 1, true);
                for (int y = top.y; y < bar->rect.bottom; y += 16) {
                    (void)ui::pushMouseMove({top.x, y});
                    (void)serve([] { return false; }, 3);
                }
                (void)ui::pushMouseMove(top);
                (void)ui::pushMouseButton(top, 1, false);
                ++round.scrolls;
            }
            break;
        }
        default:
            break;
        }
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        (void)serve([] { return false; }, 5);
        ++round.repaints;
    }

    SteadyNullDevices devices;
    std::vector<Sample*> samples;
    std::vector<SampleBox*> firstBoxes;
};

// Writes a song of the same samples to a file, again and again, on its own
// thread while the test works the window: the save thread's work (reading
// every sample's data, writing the file) beside the playing song.
class BackgroundWriter {
public:
    explicit BackgroundWriter(PlaybackLoadFixture& fixture)
    {
        path = (fixture.folderPath() / "background.vks").string();
        SamplePool* pool = SamplePool::instance();
        for (Sample* s = pool->firstSample(); s != nullptr; s = s->next)
            list.push_back(s);
        for (std::size_t i = 0; i < list.size(); ++i) {
            MusicalTime at;
            (void)at.setTempo(song.bpm, song.grid);
            (void)at.setSeconds(double(i % 8));
            (void)song.addBox(at, std::int32_t(i % Song::TRACK_COUNT), list[i]);
        }
        thread = std::thread([this] {
            while (!stopping.load()) {
                SampleSongRecords sampleData(*SamplePool::instance(), shellSongFileReport());
                EffectSongRecords effects;
                SongWriter writer(song, list, folderOf(path), sampleData, effects, &shellSongFileReport());
                std::vector<std::uint8_t> image(writer.totalSize());
                image.resize(writer.write(image));
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
                if (!image.empty())
                    written.fetch_add(1);
            }
        });
    }
    ~BackgroundWriter() { finish(); }
    void finish()
    {
        stopping.store(true);
        if (thread.joinable())
            thread.join();
    }
    [[nodiscard]] int saves() const { return written.load(); }

private:
    static std::string folderOf(const std::string& file) { return file.substr(0, file.rfind('/')); }

    Song song;
    std::vector<Sample*> list;
    std::string path;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> written{0};
};
