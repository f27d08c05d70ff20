#pragma once
// A song-editing world without a window: the track interface record with a
// current song the fixture owns, the shell's hosts (undo level, sample host),
// the sample pool in a temporary program folder, and the plug-in system with
// the built-in effects and two editors: "Song Editor" with undo support
// (current) and "LoopMaker" without.

#include "core/Song.h"
#include "core/SongUndo.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "samples/SamplePool.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/UndoClipboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace songedit {

inline int32_t initEditorWithUndo(MajorPluginRecord* r)
{
    std::strncpy(r->name, "Song Editor", PLUGIN_NAME_LENGTH - 1);
    r->wantsSong = 1;
    r->undoSupport = 1;
    return 1;
}

inline int32_t initEditorWithoutUndo(MajorPluginRecord* r)
{
    std::strncpy(r->name, "LoopMaker", PLUGIN_NAME_LENGTH - 1);
    r->wantsSong = 1;
    return 1;
}

class SongEditFixture : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/marvane-songedit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::create_directory(folder / "Plugins");
        addPlugins(folder / "Plugins");
        setProgramFolder(folder.string());
        ASSERT_TRUE(pool.init());
        pool.setAnalysisStart(nullptr);
        pool.setHost(&shellSampleHost());
        installShellHosts();
        PluginSetup setup;
        setup.pluginFolder = (folder / "Plugins").string();
        setup.majors = {initEditorWithUndo, initEditorWithoutUndo};
        setup.hooks = &shellPluginHooks();
        ASSERT_TRUE(pluginSystem().setUp(setup));
        pluginSystem().activateMajorPlugin("Song Editor");
        setTrackInterface(&ti);
        ti.currentSong = &song;
    }

    void TearDown() override
    {
        delete ti.clipboardSong;
        delete ti.undoSong;
        ti.clipboardSong = nullptr;
        ti.undoSong = nullptr;
        ti.currentSong = nullptr;
        song.clear();
        other.clear();
        setTrackInterface(nullptr);
        pluginSystem().shutDown();
        removeShellHosts();
        pool.shutdown();
        setProgramFolder("");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Puts plug-in libraries into the folder the plug-in system loads from.
    virtual void addPlugins(const std::filesystem::path& pluginFolder) { (void)pluginFolder; }

    // A box of `s` from start to end seconds on a track, inserted as the
    // editor would (times at the song's tempo, one pass per box).
    static SampleBox* put(Song& s, int track, double start, double end, bool selected = true,
                          Sample* sample = nullptr)
    {
        auto* box = new SampleBox;
        EXPECT_TRUE(box->start.setTempo(s.bpm, s.grid));
        EXPECT_TRUE(box->end.setTempo(s.bpm, s.grid));
        EXPECT_TRUE(box->start.setSeconds(start));
        EXPECT_TRUE(box->end.setSeconds(end));
        box->speed = end - start;
        box->selected = selected;
        box->sample = sample;
        EXPECT_TRUE(s.tracks[std::size_t(track)].insert(box));
        return box;
    }

    static double startOf(const TimedItem* item)
    {
        double t = -1.0;
        EXPECT_TRUE(item->start.seconds(t));
        return t;
    }
    static double endOf(const TimedItem* item)
    {
        double t = -1.0;
        EXPECT_TRUE(item->end.seconds(t));
        return t;
    }

    std::filesystem::path folder;
    SamplePool pool;
    TrackInterface ti;
    Song song;
    Song other;
};

}  // namespace songedit
