// The string table: every text by id, exactly; missing ids give nothing.
#include "resources/StringTable.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace {

// One row of the table below. The texts are kept apart from the program's own table, so a change
// there has to be made here too before the tests pass.
struct Expected {
    std::uint32_t id;
    const char* text;
};

// The program's texts as its dialogs, tooltips and message boxes show them.
const Expected kTexts[] = {
    {501, "Are you sure you want to quit?"},
    {502, "Close Marvane"},
    {503, "Are you sure you want to clear the song?"},
    {504, "New song"},
    {505, "Out of memory (SECURITY_ATTRIBUTES)"},
    {506, "Memory alert"},
    {507, "Remove all unused samples?"},
    {508, "Marvane Request"},
    {509, "Marvane Alert"},
    {510, "You did not type a file extension for saving"},
    {511, "MP3 compress all samples?"},
    {512, "Out of memory (thread pass)"},
    {516, "Unable to locate mp3 file"},
    {517, "An error occured during mp3 compression"},
    {519, "Compressed sample lost, size == -1"},
    {520, "Unable to open file for writing"},
    {521, "Not a song file"},
    {522, "Song file was corrupted (Version Chunk)"},
    {523, "Song file was corrupted (Song Chunk)"},
    {524, "Song file was corrupted (Sample Chunk)"},
    {525, "Sample file missing, aborting"},
    {526, "Out of memory (mp3 open)"},
    {527, "Song file was corrupted (SBox Chunk)"},
    {528, "Song file was corrupted (Envelope chunk)"},
    {529, " plugin not available"},
    {530, "Save"},
    {531, "Cancel"},
    {533, "Audio files and Skins"},
    {534, "All files"},
    {535, "Marvane files"},
    {536, "Vesko Song with samples"},
    {537, "Vesko Project with links"},
    {538, "MP3 audio"},
    {539, "WAV audio"},
    {540, "Grovana Marvane"},
    {541, "Grovana"},
    {542, "Saving song"},
    {543, "Writing wave"},
    {544, "Encoding mp3"},
    {545, "Opening song"},
    {549, "Save the song to disk in a new name [Ctrl-Shift-S]"},
    {550, "Save the song to disk [Ctrl-S]"},
    {551, "Copy the selection [Ctrl-C]"},
    {552, "Paste copy data [Ctrl-V]"},
    {553, "Raise the pitch of the selection one semitone [Page Up]"},
    {554, "Lower the pitch of the selection one semitone [Page Down]"},
    {555, "Lock the length of the samplebox while altering pitch"},
    {556, "Play [Enter]"},
    {557, "Stop [Numpad-0]"},
    {558, "Zoom in"},
    {559, "Zoom out"},
    {560, "Alter beats per minute pace"},
    {561, "Alter wave volume"},
    {562, "Alter amplifier gain"},
    {563, "Effect on/off"},
    {564, "Clear the song [Ctrl-N]"},
    {565, "Loop song between the left and right markers"},
    {566, "Plugin select menu"},
    {568, "Delete the selection [Del]"},
    {569, "Switch right mouse button action move/zoom [Space]"},
    {570, "Close Marvane [Ctrl-Q]"},
    {571, "Toggle fullscreen mode"},
    {572, "Minimize Marvane"},
    {573, "Open a song, sound or skin [Ctrl-O]"},
    {574, "Marvane Skin"},
    {575, "Mixbuffer size (milliseconds)"},
    {578, "Saved successfully"},
    {579, "Loading.."},
    {580, "Loaded successfully"},
    {581, "Open song failed"},
    {582, "Untitled"},
    {583, "Marvane failed to open your audio device driver"},
    {584, "Error opening file"},
    {585, "Wave format not supported"},
    {586, "Error opening mp3"},
    {587, "File format not recognized"},
    {588, "Marvane failed to create it's main window"},
    {589, "Marvane failed to setup it's user interface and/or load it's default skin"},
    {590, "Marvane failed to setup it's player engine"},
    {591, "Marvane failed to setup it's plugin system"},
    {592, "Marvane failed to setup it's track interface"},
    {593, "Marvane failed to initialize it's config settings"},
    {594, "Save smaller files"},
    {595, "Memory allocation error"},
    {596, "Faster navigation"},
    {597, "MP3 Encoder System"},
    {598, "MP3 Codec"},
    {599, "MP3 Bitrate"},
    {600, "<no codecs installed>"},
    {601, "<no bitrates for this codec>"},
    {602, "Overwrite existing file?"},
    {603, "Play follow"},
    {604, "Plugins"},
    {605, "Move this up and down to adjust the sizes of the trays"},
    {606, "This version of Marvane is too old for this song."},
    {607, "DirectSound Device"},
};

TEST(StringTable, EveryTextIsThereExactly)
{
    // The comparison covers every character, with spelling, spaces and punctuation as they stand
    // in the table. A wrong text does not end the loop, so one run lists all ids that differ.
    for (const Expected& e : kTexts)
        EXPECT_EQ(loadString(e.id), e.text) << e.id;
}

// The table above uses plain numbers; this ties the named constants to the same texts. A constant
// moved to a neighbouring id would still load something, but not the text expected here.
TEST(StringTable, TheNamedIdsMatchTheirTexts)
{
    EXPECT_EQ(loadString(STR_QUIT_QUESTION), "Are you sure you want to quit?");
    EXPECT_EQ(loadString(STR_ALERT_CAPTION), "Marvane Alert");
    EXPECT_EQ(loadString(STR_UNTITLED), "Untitled");
    EXPECT_EQ(loadString(STR_INIT_SETTINGS_FAILED), "Marvane failed to initialize it's config settings");
    EXPECT_EQ(loadString(STR_SONG_TOO_NEW), "This version of Marvane is too old for this song.");
    EXPECT_EQ(loadString(STR_OPTION_SOUND_DEVICE), "DirectSound Device");
    // Pins the numbers of the lowest and the highest id in use here, 500 and 607.
    EXPECT_EQ(STR_FFT_WISDOM, 500u);
    EXPECT_EQ(STR_OPTION_SOUND_DEVICE, 607u);
}

// These three texts are not in the table above, so only what their users depend on is checked:
// that they exist, their length or their beginning.
TEST(StringTable, TheImplementersTextsAndTheWisdomAreThere)
{
    EXPECT_FALSE(loadString(STR_WEB_ADDRESS).empty());
    EXPECT_FALSE(loadString(STR_SONG_DIALOG_TITLE).empty());
    // 63 characters and the closing zero fill the 64 exactly; a longer title would be cut.
    EXPECT_LE(loadString(STR_SONG_DIALOG_TITLE).size(), 63u) << "loaded into 64 characters";
    // Only the first six characters are compared, so the rest of the text may change.
    EXPECT_EQ(loadString(STR_FFT_WISDOM).substr(0, 6), "(FFTW-");
}

TEST(StringTable, TheNotAvailableTextReadsAsASeparateWord)
{
    // The text is appended straight to a plugin's name, so its leading space has to be part of the
    // resource. Without it the result would read "Echoplugin not available".
    EXPECT_EQ(std::string("Echo") + std::string(loadString(STR_PLUGIN_NOT_AVAILABLE)),
              "Echo plugin not available");
}

TEST(StringTable, AMissingIdGivesTheEmptyText)
{
    // Starts with the ids that the table above leaves out. Without them, the loop below would
    // expect these three texts to be empty.
    std::set<std::uint32_t> known{STR_FFT_WISDOM, STR_WEB_ADDRESS, STR_SONG_DIALOG_TITLE};
    for (const Expected& e : kTexts)
        known.insert(e.id);
    // Walks through the gaps between the ids as well as both ends. 513 to 515, 518 and 532, for
    // example, lie among the used ids but have no text, and must not give that of a neighbour.
    for (std::uint32_t id = 0; id < 1000; ++id) {
        if (!known.count(id)) {
            EXPECT_TRUE(loadString(id).empty()) << id;
        }
    }
    // The largest possible id, far beyond any table, has to be answered like any other missing
    // one.
    EXPECT_TRUE(loadString(0xFFFFFFFFu).empty());

    std::array<char, 8> buffer;
    // Filled with a visible character, so the zero found below can only have been written by the
    // call.
    buffer.fill('x');
    // For a missing id the length is 0, yet the buffer is still ended with a zero. A caller that
    // ignores the result then reads an empty text and not old contents.
    EXPECT_EQ(loadString(513, buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(StringTable, ALoadIntoABufferIsCutToIt)
{
    std::array<char, 128> wide;
    // The result counts the characters without the closing zero: 6 for "Cancel".
    EXPECT_EQ(loadString(STR_CANCEL, wide), 6u);
    EXPECT_STREQ(wide.data(), "Cancel");

    // One place is kept for the closing zero, so of the six characters five fit. The result is the
    // length actually stored, not that of the full text.
    std::array<char, 6> narrow;
    EXPECT_EQ(loadString(STR_CANCEL, narrow), 5u);
    EXPECT_STREQ(narrow.data(), "Cance");

    // With room for a single character only the closing zero fits, so the length is 0 and the 'x'
    // is replaced.
    std::array<char, 1> single{'x'};
    EXPECT_EQ(loadString(STR_CANCEL, single), 0u);
    EXPECT_EQ(single[0], '\0');
    // An empty span has no room even for the closing zero, so nothing may be written, and the
    // length is again 0.
    EXPECT_EQ(loadString(STR_CANCEL, std::span<char>()), 0u);
}

} // namespace
