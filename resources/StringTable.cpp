/*
 * Turns numeric string ids into text, either as a view of the constant data or as a copy in a
 * caller's buffer. The texts sit in one array ordered by id, which is checked at compile time and
 * searched by halving at run time. The FFT wisdom is the exception: its id is caught before the
 * search and its text comes from fftWisdomText. The copying overload goes through the viewing one,
 * so both agree on which ids exist, and a missing id yields empty text rather than an error.
 */
#include "resources/StringTable.h"

#include "resources/FftWisdom.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Pairs an id with a view of a string literal. Literals live as long as the program, so a view
// handed out by loadString stays valid after the call.
struct Entry {
    std::uint32_t id;
    std::string_view text;
};

// Sorted by id. The texts are the program's own, spelling included.
constexpr Entry kEntries[] = {
    {STR_QUIT_QUESTION, "Are you sure you want to quit?"},
    {STR_QUIT_CAPTION, "Close Marvane"},
    {STR_CLEAR_SONG_QUESTION, "Are you sure you want to clear the song?"},
    {STR_NEW_SONG_CAPTION, "New song"},
    {STR_OUT_OF_MEMORY_SECURITY_ATTRIBUTES, "Out of memory (SECURITY_ATTRIBUTES)"},
    {STR_MEMORY_ALERT_CAPTION, "Memory alert"},
    {STR_REMOVE_UNUSED_SAMPLES_QUESTION, "Remove all unused samples?"},
    {STR_REQUEST_CAPTION, "Marvane Request"},
    {STR_ALERT_CAPTION, "Marvane Alert"},
    {STR_NO_FILE_EXTENSION, "You did not type a file extension for saving"},
    {STR_MP3_COMPRESS_QUESTION, "MP3 compress all samples?"},
    {STR_OUT_OF_MEMORY_THREAD_PASS, "Out of memory (thread pass)"},
    {STR_MP3_FILE_NOT_FOUND, "Unable to locate mp3 file"},
    {STR_MP3_COMPRESSION_ERROR, "An error occured during mp3 compression"},
    {STR_COMPRESSED_SAMPLE_LOST, "Compressed sample lost, size == -1"},
    {STR_CANNOT_OPEN_FOR_WRITING, "Unable to open file for writing"},
    {STR_NOT_A_SONG_FILE, "Not a song file"},
    {STR_CORRUPT_VERSION_CHUNK, "Song file was corrupted (Version Chunk)"},
    {STR_CORRUPT_SONG_CHUNK, "Song file was corrupted (Song Chunk)"},
    {STR_CORRUPT_SAMPLE_CHUNK, "Song file was corrupted (Sample Chunk)"},
    {STR_SAMPLE_FILE_MISSING, "Sample file missing, aborting"},
    {STR_OUT_OF_MEMORY_MP3_OPEN, "Out of memory (mp3 open)"},
    {STR_CORRUPT_SBOX_CHUNK, "Song file was corrupted (SBox Chunk)"},
    {STR_CORRUPT_ENVELOPE_CHUNK, "Song file was corrupted (Envelope chunk)"},
    {STR_PLUGIN_NOT_AVAILABLE, " plugin not available"},
    {STR_SAVE, "Save"},
    {STR_CANCEL, "Cancel"},
    {STR_FILTER_AUDIO_AND_SKINS, "Audio files and Skins"},
    {STR_FILTER_ALL_FILES, "All files"},
    {STR_FILTER_MARVANE_FILES, "Marvane files"},
    {STR_FILTER_SONG_WITH_SAMPLES, "Vesko Song with samples"},
    {STR_FILTER_PROJECT_WITH_LINKS, "Vesko Project with links"},
    {STR_FILTER_MP3_AUDIO, "MP3 audio"},
    {STR_FILTER_WAV_AUDIO, "WAV audio"},
    {STR_WINDOW_TITLE, "Grovana Marvane"},
    {STR_WINDOW_CLASS, "Grovana"},
    {STR_PROGRESS_SAVING_SONG, "Saving song"},
    {STR_PROGRESS_WRITING_WAVE, "Writing wave"},
    {STR_PROGRESS_ENCODING_MP3, "Encoding mp3"},
    {STR_PROGRESS_OPENING_SONG, "Opening song"},
    // Placeholder address until the project has a web page of its own.
    {STR_WEB_ADDRESS, "https://marvane.example.org/"},
    {STR_SONG_DIALOG_TITLE, "Marvane"},
    {STR_TIP_SAVE_AS, "Save the song to disk in a new name [Ctrl-Shift-S]"},
    {STR_TIP_SAVE, "Save the song to disk [Ctrl-S]"},
    {STR_TIP_COPY, "Copy the selection [Ctrl-C]"},
    {STR_TIP_PASTE, "Paste copy data [Ctrl-V]"},
    {STR_TIP_PITCH_UP, "Raise the pitch of the selection one semitone [Page Up]"},
    {STR_TIP_PITCH_DOWN, "Lower the pitch of the selection one semitone [Page Down]"},
    {STR_TIP_PITCH_LOCK, "Lock the length of the samplebox while altering pitch"},
    {STR_TIP_PLAY, "Play [Enter]"},
    {STR_TIP_STOP, "Stop [Numpad-0]"},
    {STR_TIP_ZOOM_IN, "Zoom in"},
    {STR_TIP_ZOOM_OUT, "Zoom out"},
    {STR_TIP_TEMPO, "Alter beats per minute pace"},
    {STR_TIP_WAVE_VOLUME, "Alter wave volume"},
    {STR_TIP_AMPLIFIER_GAIN, "Alter amplifier gain"},
    {STR_TIP_EFFECT_ON_OFF, "Effect on/off"},
    {STR_TIP_CLEAR_SONG, "Clear the song [Ctrl-N]"},
    {STR_TIP_LOOP, "Loop song between the left and right markers"},
    {STR_TIP_PLUGIN_MENU, "Plugin select menu"},
    {STR_TIP_DELETE, "Delete the selection [Del]"},
    {STR_TIP_MOUSE_MODE, "Switch right mouse button action move/zoom [Space]"},
    {STR_TIP_CLOSE, "Close Marvane [Ctrl-Q]"},
    {STR_TIP_FULLSCREEN, "Toggle fullscreen mode"},
    {STR_TIP_MINIMIZE, "Minimize Marvane"},
    {STR_TIP_OPEN, "Open a song, sound or skin [Ctrl-O]"},
    {STR_OPTION_SKIN, "Marvane Skin"},
    {STR_OPTION_MIX_BUFFER, "Mixbuffer size (milliseconds)"},
    {STR_SAVED_SUCCESSFULLY, "Saved successfully"},
    {STR_LOADING, "Loading.."},
    {STR_LOADED_SUCCESSFULLY, "Loaded successfully"},
    {STR_OPEN_SONG_FAILED, "Open song failed"},
    {STR_UNTITLED, "Untitled"},
    {STR_AUDIO_DEVICE_FAILED, "Marvane failed to open your audio device driver"},
    {STR_ERROR_OPENING_FILE, "Error opening file"},
    {STR_WAVE_FORMAT_NOT_SUPPORTED, "Wave format not supported"},
    {STR_ERROR_OPENING_MP3, "Error opening mp3"},
    {STR_FILE_FORMAT_NOT_RECOGNIZED, "File format not recognized"},
    {STR_INIT_MAIN_WINDOW_FAILED, "Marvane failed to create it's main window"},
    {STR_INIT_USER_INTERFACE_FAILED,
     "Marvane failed to setup it's user interface and/or load it's default skin"},
    {STR_INIT_PLAYER_ENGINE_FAILED, "Marvane failed to setup it's player engine"},
    {STR_INIT_PLUGIN_SYSTEM_FAILED, "Marvane failed to setup it's plugin system"},
    {STR_INIT_TRACK_INTERFACE_FAILED, "Marvane failed to setup it's track interface"},
    {STR_INIT_SETTINGS_FAILED, "Marvane failed to initialize it's config settings"},
    {STR_OPTION_SAVE_SMALLER_FILES, "Save smaller files"},
    {STR_MEMORY_ALLOCATION_ERROR, "Memory allocation error"},
    {STR_OPTION_FASTER_NAVIGATION, "Faster navigation"},
    {STR_OPTION_MP3_ENCODER_SYSTEM, "MP3 Encoder System"},
    {STR_OPTION_MP3_CODEC, "MP3 Codec"},
    {STR_OPTION_MP3_BITRATE, "MP3 Bitrate"},
    {STR_OPTION_NO_CODECS, "<no codecs installed>"},
    {STR_OPTION_NO_BITRATES, "<no bitrates for this codec>"},
    {STR_OVERWRITE_QUESTION, "Overwrite existing file?"},
    {STR_OPTION_PLAY_FOLLOW, "Play follow"},
    {STR_OPTION_PLUGINS, "Plugins"},
    {STR_TIP_TRAY_DIVIDER, "Move this up and down to adjust the sizes of the trays"},
    {STR_SONG_TOO_NEW, "This version of Marvane is too old for this song."},
    {STR_OPTION_SOUND_DEVICE, "DirectSound Device"},
};

// Demands strictly rising ids, so a duplicate fails just as a misplaced entry does. Gaps are
// allowed: 512 followed by 516 passes.
constexpr bool sortedById()
{
    // Starts at 1 because each entry is compared with the one before it.
    for (std::size_t i = 1; i < std::size(kEntries); ++i)
        if (kEntries[i - 1].id >= kEntries[i].id)
            return false;
    return true;
}
// A wrongly placed entry therefore stops the build; without this check the search could miss ids
// that are in the table.
static_assert(sortedById(), "the string table is searched by halving");

} // namespace

// Takes a few comparisons and no allocation. The table's views cover whole literals, so their
// data() is NUL-terminated, but the view for a missing id has a null data() and must not be passed
// on as a C string.
std::string_view loadString(std::uint32_t id)
{
    // The wisdom has no entry in kEntries, so without this branch its id would count as missing.
    if (id == STR_FFT_WISDOM) {
        const char* wisdom = fftWisdomText();
        // Building a view from a null pointer is undefined, hence the test. The view's length is
        // found by scanning to the terminating NUL on each call, so a caller that needs it often
        // should keep the view.
        return wisdom != nullptr ? std::string_view(wisdom) : std::string_view();
    }
    const auto* end = std::end(kEntries);
    // Finds the first entry whose id is not below the wanted one, which is the match itself or the
    // place where it would stand. Asking for 513 lands on 516.
    const auto* found = std::lower_bound(std::begin(kEntries), end, id,
                                         [](const Entry& e, std::uint32_t key) { return e.id < key; });
    // The end test must come first: an id above the last entry, such as 608, gives end, which may
    // not be dereferenced. The second test rejects a neighbour found for a gap.
    if (found == end || found->id != id)
        return {};
    return found->text;
}

// Cuts silently: "Cancel" into a buffer of 5 stores "Canc" and a NUL and returns 4. A result of
// buffer.size() - 1 can mean either an exact fit or a cut text, so a caller that cares should
// compare with the size of the viewing overload's result.
std::size_t loadString(std::uint32_t id, std::span<char> buffer)
{
    // Has to precede the subtraction below, since size() is unsigned and 0 - 1 would wrap to a
    // huge count. It also means there is no room for even the terminator.
    if (buffer.empty())
        return 0;
    const std::string_view text = loadString(id);
    // One place is held back for the NUL.
    const std::size_t count = std::min(text.size(), buffer.size() - 1);
    if (count > 0)  // an empty text may have no storage at all
        std::memcpy(buffer.data(), text.data(), count);
    // Written for a missing id as well, so a buffer that is not empty ends up as a valid C string
    // and never keeps its old text. The index is in range because count is at most size() - 1.
    buffer[count] = '\0';
    return count;
}
