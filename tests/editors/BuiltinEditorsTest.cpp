// The program hands its built-in editors to the plug-in system: the Song
// Editor takes major slot 0 with a song of its own and is current after the
// set-up, and its destroy runs when the system shuts down.
#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "editors/SongEditor.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/hosts/BuiltinMajors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BuiltinEditorsTest, TheSongEditorIsMajorPluginZeroAndCurrent)
{
    registerBuiltinEditors();
    PluginSetup setup;
    setup.pluginFolder = "/nonexistent";
    setup.majors = builtinMajorPlugins();
    ASSERT_TRUE(pluginSystem().setUp(setup));
    MajorPluginRecord* editor = pluginSystem().major(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_STREQ(editor->name, "Song Editor");
    EXPECT_EQ(editor->registered, 1);
    EXPECT_EQ(pluginSystem().currentMajor(), editor);
    EXPECT_EQ(SongEditor::record(), editor);
    // The song the host made for it uses its length rule: 32 beats when empty.
    auto* song = static_cast<Song*>(editor->song);
    ASSERT_NE(song, nullptr);
    song->updateLength(editor->songLength);
    EXPECT_DOUBLE_EQ(song->view.upperLimit, 32.0 * 60.0 / song->bpm);
    pluginSystem().shutDown();
    EXPECT_EQ(SongEditor::record(), nullptr);
    EXPECT_EQ(SongEditor::state().waveformBuffer, nullptr);
    setBuiltinMajorPlugins(nullptr, nullptr);
}

}  // namespace
