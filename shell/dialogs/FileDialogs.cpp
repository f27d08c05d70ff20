/*
 * Shows the open and save dialogs from one description guarded by a mutex. An init method sets the
 * filters and flags, then openFile or fixExtension copies them into a request, shows the dialog
 * and stores the outcome. The init call has to come first, since running a dialog reuses whatever
 * filters were prepared last. The folder and the encoder query outlive each preparation, so the
 * next dialog can start where the previous one ended.
 */
#include "shell/dialogs/FileDialogs.h"

#include "core/CriticalSection.h"
#include "platform/window/FileDialog.h"
#include "resources/StringTable.h"
#include "samples/SamplePool.h"
#include "shell/controls/SkinUi.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

constexpr std::uint32_t FLAG_FILE_MUST_EXIST = 0x1000;
constexpr std::size_t LONGEST_EXTENSION = 5;
// Indexed by type minus one, so the order must match the filters built in initSave.
constexpr const char* SAVE_EXTENSIONS[] = {"VKS", "VKP", "WAV", "MP3"};

bool poolHasEncoder()
{
    // Without a sample pool the answer is no encoder.
    const SamplePool* pool = SamplePool::instance();
    return pool != nullptr && pool->hasMp3Encoder() != 0;
}

// The one shared description.
struct Description {
    std::mutex mutex;
    std::uintptr_t owner = 0;
    std::vector<ui::FileFilter> filters;
    std::uint32_t flags = 0;
    std::int32_t filterIndex = 0;
    std::string folder;  // the folder the last dialog showed, where the next starts
    FileDialogs::EncoderQuery hasEncoder = &poolHasEncoder;
};

Description& description()
{
    // Made on the first call, which C++ keeps thread-safe for a local static.
    static Description d;
    return d;
}

std::string text(std::uint32_t id) { return std::string(loadString(id)); }

void prepare(std::uintptr_t owner, std::vector<ui::FileFilter> filters, std::uint32_t flags)
{
    Description& d = description();
    std::lock_guard lock(d.mutex);
    d.owner = owner;
    d.filters = std::move(filters);
    d.flags = flags;
    // Forgets the type chosen from the previous filter list, whose index may mean something else
    // in the new one.
    d.filterIndex = 0;
}

// Runs the prepared dialog; false for Cancel.
bool run(std::uintptr_t owner, std::string& name, const char* title, bool save)
{
    Description& d = description();
    ui::FileDialogRequest request;
    {
        // The settings are copied out so that the mutex is free while the dialog is open; the
        // methods that read the description can still be called then.
        std::lock_guard lock(d.mutex);
        d.owner = owner;
        request.filters = d.filters;
        request.filterIndex = d.filterIndex;
        request.folder = d.folder;
        request.mustExist = (d.flags & FLAG_FILE_MUST_EXIST) != 0;
    }
    request.owner = ui::windowFromParam(owner);
    request.title = title != nullptr ? title : "";
    request.name = name;
    request.save = save;
    bool chosen = false;
    if (SkinUi* skin = skinUi()) {
        // The dialog waits for the user: no level of the UI lock stays held meanwhile.
        CriticalSectionRelease released(skin->lock);
        chosen = ui::runFileDialog(request);
    } else {
        // Without a skin there is no UI lock to release.
        chosen = ui::runFileDialog(request);
    }
    std::lock_guard lock(d.mutex);
    // The next dialog starts where this one was left, chosen or cancelled.
    if (!request.folder.empty())
        d.folder = request.folder;
    if (!chosen)
        return false;
    // Reached only after a choice: Cancel leaves both the stored type and the caller's name as
    // they were.
    d.filterIndex = request.filterIndex;
    name = request.name;
    return true;
}

// Changes ASCII letters only, independent of the locale; bytes of other characters pass through.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string lowerCase(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

bool FileDialogs::initAudioOpen(std::uintptr_t instance, std::uintptr_t owner)
{
    (void)instance;
    prepare(owner, {{text(STR_FILTER_AUDIO_AND_SKINS), "*.WAV;*.MP3"}, {text(STR_FILTER_ALL_FILES), "*.*"}},
            FLAG_FILE_MUST_EXIST);
    return true;
}

bool FileDialogs::initSongOpen(std::uintptr_t instance, std::uintptr_t owner)
{
    (void)instance;
    prepare(owner,
            {{text(STR_FILTER_MARVANE_FILES), "*.VKS;*.VKP;*.WAV;*.MP3;*.PNG"}, {text(STR_FILTER_ALL_FILES), "*.*"}},
            FLAG_FILE_MUST_EXIST);
    return true;
}

bool FileDialogs::initSave(std::uintptr_t instance, std::uintptr_t owner)
{
    (void)instance;
    std::vector<ui::FileFilter> filters{{text(STR_FILTER_SONG_WITH_SAMPLES), "*.VKS"},
                                        {text(STR_FILTER_PROJECT_WITH_LINKS), "*.VKP"},
                                        {text(STR_FILTER_WAV_AUDIO), "*.WAV"}};
    EncoderQuery query = nullptr;
    {
        // The query is copied here and called after unlocking, because the mutex is not recursive:
        // a query that used this class would otherwise block itself.
        std::lock_guard lock(description().mutex);
        query = description().hasEncoder;
    }
    // MP3 goes last so that types 1 to 3 keep their numbers with or without an encoder.
    if (query != nullptr && query())
        filters.push_back({text(STR_FILTER_MP3_AUDIO), "*.MP3"});
    prepare(owner, std::move(filters), 0);
    return true;
}

bool FileDialogs::openFile(std::uintptr_t owner, std::string& name, const char* title)
{
    return run(owner, name, title, false);
}

bool FileDialogs::fixExtension(std::uintptr_t owner, std::string& name, const char* title)
{
    const bool chosen = run(owner, name, title, true);
    // Also runs after Cancel. Straight after initSave the stored type is then still 0, which
    // counts as 1, so "tune" becomes "tune.vks" while the result is false.
    fixNameExtension(name, chosenType());
    return chosen;
}

void FileDialogs::startIn(const std::string& folder)
{
    Description& d = description();
    std::lock_guard lock(d.mutex);
    // An empty folder keeps the remembered one.
    if (!folder.empty())
        d.folder = folder;
}

bool FileDialogs::openSoundFile(std::uintptr_t owner, std::string& name, const char* title)
{
    (void)initAudioOpen(0, owner);
    return openFile(owner, name, title);
}

const char* FileDialogs::typeExtension(std::int32_t type)
{
    // Type 0 gives "VKS" and type 9 gives "MP3", so the index stays inside the table.
    return SAVE_EXTENSIONS[std::clamp(type, 1, 4) - 1];
}

void FileDialogs::fixNameExtension(std::string& name, std::int32_t type)
{
    const std::string wanted = typeExtension(type);
    // Only the last part of a path: a dot in a folder name is no extension.
    const std::size_t slash = name.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.find_last_of('.');
    // In "a.b/tune" the dot lies before the last part and does not count. In "mix.backup" 6
    // characters follow the dot, one too many, so the name becomes "mix.backup.vks". A bare final
    // dot does count: "tune." turns into "tune.vks".
    const bool hasExtension = dot != std::string::npos && dot >= start && name.size() - dot - 1 <= LONGEST_EXTENSION;
    if (!hasExtension) {
        name += '.';
        name += lowerCase(wanted);
        return;
    }
    // The comparison ignores case, so "Tune.WaV" stays as typed for type 3.
    if (upper(name.substr(dot + 1)) == wanted)
        return;
    name.replace(dot + 1, std::string::npos, lowerCase(wanted));
}

std::string FileDialogs::filterText()
{
    Description& d = description();
    std::lock_guard lock(d.mutex);
    // The zeros are part of the string's length: a single filter "All" with "*.*" gives 3 + 1 + 3
    // + 1 + 1 = 9 characters. Read it by size, since a C string function stops at the first zero.
    std::string out;
    for (const ui::FileFilter& f : d.filters) {
        out += f.description;
        out += '\0';
        out += f.patterns;
        out += '\0';
    }
    out += '\0';
    return out;
}

std::size_t FileDialogs::typeCount()
{
    Description& d = description();
    std::lock_guard lock(d.mutex);
    return d.filters.size();
}

std::int32_t FileDialogs::chosenType()
{
    Description& d = description();
    std::lock_guard lock(d.mutex);
    // 0 after a preparation, until a dialog ends with a choice.
    return d.filterIndex;
}

std::uint32_t FileDialogs::flags()
{
    Description& d = description();
    std::lock_guard lock(d.mutex);
    return d.flags;
}

void FileDialogs::setEncoderQuery(EncoderQuery query)
{
    Description& d = description();
    std::lock_guard lock(d.mutex);
    // Null brings back the sample pool's answer, so the stored query is never null.
    d.hasEncoder = query != nullptr ? query : &poolHasEncoder;
}
