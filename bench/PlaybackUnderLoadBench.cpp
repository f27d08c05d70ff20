// How close the song player's ring comes to running dry while the window
// works: the program runs in-process on the dummy video driver with the null
// sound device on the steady clock; a looping song of 16 tracks, each with
// an effect on the track and an Echo on its first box, plays while the
// window repaints in full, boxes move back and forth, the effect panel opens
// and closes and a second song is written to disk on a thread of its own.
// Counters, per mix buffer length (the options offer 50 to 300 ms):
// "smallest_lead" is the least distance, as a fraction of the ring, by which
// the written data led the play cursor (the fill rule keeps it near 2 chunks
// of a ring of at least 4; 0 or below is an underrun); "underruns" counts
// the times the cursor played frames no fill had written (target: 0).
#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongWriter.h"
#include "editors/BuiltinEditors.h"
#include "engine/AudioDeviceProvider.h"
#include "engine/Players.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/EffectSongRecords.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/sound/AudioDeviceClock.h"
#include "platform/sound/AudioDeviceNull.h"
#include "platform/ProgramFolder.h"
#include "platform/window/WindowLayer.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "samples/SampleSongRecords.h"
#include "shell/Application.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/effects/EffectPanel.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/SongEditGuard.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/commands/UserCommand.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr int PLAY_SECONDS = 5;
constexpr int BOXES_PER_TRACK = 4;
constexpr double BOX_SPACING = 3.0;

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
    AudioDeviceSteadyClock clock;
    AudioUnderrunWatch watch;
};

void serve(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        ui::Message message;
        for (int guard = 0; guard < 100000 && ui::peekMessage(&message, true); ++guard) {
            ui::translateMessage(message);
            (void)ui::dispatchMessage(message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < until);
}

bool analysing()
{
    const SamplePool* pool = SamplePool::instance();
    for (Sample* s = pool != nullptr ? pool->firstSample() : nullptr; s != nullptr; s = s->next)
        if (s->analysisThread && s->analysisThread->isRunning())
            return true;
    return false;
}

// The running program with its song, made once for every buffer length.
struct Studio {
    std::filesystem::path folder;
    SteadyNullDevices devices;
    Application app;
    std::vector<Sample*> samples;
    std::vector<SampleBox*> firstBoxes;
    bool ready = false;

    Studio()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        folder = std::filesystem::temp_directory_path() / ("marvane-load-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "System");
        std::filesystem::copy_file(MARVANE_DEFAULT_SKIN, folder / "Kivo.png");
        setProgramFolder(folder.string());
        installAudioDeviceProvider(&devices);
        registerBuiltinEditors();
        if (!app.init(0, 0, "", ui::SW_SHOWDEFAULT))
            return;
        serve(20);
        ready = makeSong();
    }
    ~Studio()
    {
        if (ready || SamplePool::instance() != nullptr) {
            stopPlayback();
            app.exit();
        }
        installAudioDeviceProvider(nullptr);
        setProgramFolder(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    bool makeSong()
    {
        SamplePool* pool = SamplePool::instance();
        const char* waves[] = {"sine", "square", "triangle", "sawtooth"};
        for (int i = 0; i < 8; ++i) {
            const std::string path = (folder / ("tone" + std::to_string(i) + ".wav")).string();
            const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + path + "' synth 2 " + waves[i % 4] + " " +
                                        std::to_string(110 + 40 * i) + " gain -18 2>/dev/null";
            std::int32_t error = -1;
            Sample* s = std::system(command.c_str()) == 0 ? pool->openSample(path, true, &error, false) : nullptr;
            if (s == nullptr)
                return false;
            samples.push_back(s);
        }
        for (int i = 0; i < 4000 && analysing(); ++i)
            serve(5);
        const char* trackEffects[] = {"Echo",    "Reverb",        "Chorus",           "Phaser",
                                      "Vibrato", "Manual Phaser", "Resonance filter", "Distortion"};
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = trackInterface()->currentSong;
        for (int track = 0; track < Song::TRACK_COUNT; ++track) {
            for (int b = 0; b < BOXES_PER_TRACK; ++b) {
                MusicalTime at;
                if (!at.setTempo(song->bpm, song->grid) || !at.setSeconds(BOX_SPACING * b))
                    return false;
                SampleBox* box = song->addBox(at, track, samples[std::size_t(track + b) % samples.size()]);
                if (box == nullptr)
                    return false;
                if (b == 0) {
                    EffectInstance* echo = createEffectInstance(findEffectByName("Echo"), &box->effectChain);
                    if (echo == nullptr || !setEffectInstanceActive(echo, true))
                        return false;
                    firstBoxes.push_back(box);
                }
            }
            EffectInstance* instance = createEffectInstance(findEffectByName(trackEffects[track % 8]),
                                                            &song->tracks[std::size_t(track)].effectChain);
            if (instance == nullptr || !setEffectInstanceActive(instance, true))
                return false;
        }
        return song->leftMarker.setTempo(song->bpm, song->grid) && song->rightMarker.setTempo(song->bpm, song->grid) &&
               song->leftMarker.setSeconds(0.0) && song->rightMarker.setSeconds(BOX_SPACING * BOXES_PER_TRACK);
    }

    // One step of window work: a box moved a beat and back, the panel
    // opened on it and closed, a full repaint.
    void work(int step)
    {
        SampleBox* box = firstBoxes[std::size_t(step) % firstBoxes.size()];
        const std::int32_t track = std::int32_t(std::size_t(step) % firstBoxes.size());
        {
            SongEditGuard guard;
            Song* song = trackInterface()->currentSong;
            double start = 0.0;
            double end = 0.0;
            (void)box->start.seconds(start);
            (void)box->end.seconds(end);
            const double shift = (step / 16) % 2 == 0 ? 60.0 / song->bpm : -60.0 / song->bpm;
            (void)song->tracks[std::size_t(track)].remove(box);
            (void)box->start.setSeconds(start + shift);
            (void)box->end.setSeconds(end + shift);
            (void)song->tracks[std::size_t(track)].insert(box);
        }
        {
            CriticalSectionLock guard(skinUi()->lock);
            selectEffectByName("Echo");
            openEffectView(box);
        }
        serve(3);
        {
            CriticalSectionLock guard(skinUi()->lock);
            closeCurrentEffect();
        }
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        serve(5);
    }
};

Studio* running = nullptr;

void BM_PlaybackUnderLoad(benchmark::State& state)
{
    Studio& studio = *running;
    if (!studio.ready) {
        state.SkipWithError("the program or its song could not be set up");
        return;
    }
    const auto bufferMs = static_cast<std::int32_t>(state.range(0));
    {
        CriticalSectionLock guard(skinUi()->lock);
        (void)setPlayerBufferMs(bufferMs);
        pluginSystem().setMixBufferMs(bufferMs);
    }
    // The save thread's work beside the playing song: a song of the same
    // samples written to disk again and again.
    Song other;
    std::vector<Sample*> list;
    for (Sample* s = SamplePool::instance()->firstSample(); s != nullptr; s = s->next)
        list.push_back(s);
    for (std::size_t i = 0; i < list.size(); ++i) {
        MusicalTime at;
        (void)at.setTempo(other.bpm, other.grid);
        (void)at.setSeconds(double(i));
        (void)other.addBox(at, std::int32_t(i), list[i]);
    }
    const std::string path = (studio.folder / "background.vks").string();

    for (auto _ : state) {
        std::atomic<bool> stopping{false};
        std::thread writer([&] {
            while (!stopping.load()) {
                SampleSongRecords data(*SamplePool::instance(), shellSongFileReport());
                EffectSongRecords effects;
                SongWriter w(other, list, studio.folder.string(), data, effects, &shellSongFileReport());
                std::vector<std::uint8_t> image(w.totalSize());
                image.resize(w.write(image));
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
            }
        });
        studio.devices.watch.reset();
        setSongLoop(true);
        dispatchCommand(CMD_CONTROL, 0, 1);  // Play
        const auto began = std::chrono::steady_clock::now();
        for (int step = 0; std::chrono::steady_clock::now() - began < std::chrono::seconds(PLAY_SECONDS); ++step)
            studio.work(step);
        stopPlayback();
        stopping.store(true);
        writer.join();
        state.counters["smallest_lead"] = studio.devices.watch.smallestLead();
        state.counters["underruns"] = double(studio.devices.watch.underruns());
    }
}

BENCHMARK(BM_PlaybackUnderLoad)->Arg(50)->Arg(100)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The program is started once for all buffer lengths and ended before the
// process's own statics go.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    {
        Studio studio;
        running = &studio;
        benchmark::RunSpecifiedBenchmarks();
        running = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
