/*
 * Converts the settings to and from a tagged binary file. encodeSettings writes a magic followed
 * by four-letter tags with little-endian values or zero-ended text; decodeSettings walks the same
 * records and reports a damaged file without touching the caller's settings. readSettingsFile and
 * writeSettingsFile wrap these two with the file handling. Effects are stored by name and turned
 * back into indexes through PluginNameList, so a list survives a change in the order of installed
 * effects.
 */
#include "shell/SettingsFile.h"

#include "shell/CommandLine.h"

#include "core/FileReplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char MAGIC[] = "VCFG";
constexpr std::size_t TAG = 4;
// One less than the array, 260 characters, which leaves room for the closing zero.
constexpr std::size_t SKIN_NAME_LIMIT = SETTINGS_SKIN_NAME - 1;

// Only A to Z change. Other bytes, such as those of UTF-8 letters, stay as they are, and the
// locale plays no part.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (foldAscii(*a) != foldAscii(*b))
            return false;
    // The loop stops at the first end of either text, so both must end here: "Echo" and "Echo2"
    // stop at a zero and a '2' and are unequal.
    return *a == *b;
}

// Little-endian field writer.
class Writer {
public:
    // Byte by byte: g++ 12 at -O1 with TSan misreads a range insert into an
    // empty vector as an overflow (-Wstringop-overflow).
    void tag(const char* t) { text(t, TAG); }
    // The lowest byte goes first: 260 becomes 04 01 00 00. The unsigned copy keeps the bit pattern
    // of negative numbers, so -1 becomes four FF bytes.
    void i32(std::int32_t v)
    {
        const auto u = std::uint32_t(v);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(std::uint8_t(u >> shift));
    }
    // A flag takes four bytes in the file like a number, and any nonzero value is stored as 1.
    void flag(std::uint8_t on) { i32(on != 0 ? 1 : 0); }
    void text(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            bytes.push_back(std::uint8_t(s[i]));
    }
    void zero() { bytes.push_back(0); }

    std::vector<std::uint8_t> bytes;
};

// Writes one list: its tag, the number of names, the names with a zero each.
void writeList(Writer& out, const char* tag, const PluginNameList& display, bool hidden)
{
    // The names are counted in a pass of their own because the count stands before them in the
    // file. Both passes must use the same test, or the reader would lose its place.
    std::int32_t names = 0;
    for (int i = 0; i < display.used(); ++i)
        if (((display.entries[i].flags & PLUGIN_LIST_HIDDEN) != 0) == hidden)
            ++names;
    // An empty list leaves no trace, not even its tag; decodeSettings takes an absent list as
    // empty.
    if (names == 0)
        return;
    out.tag(tag);
    out.i32(names);
    for (int i = 0; i < display.used(); ++i) {
        const PluginNameEntry& e = display.entries[i];
        if (((e.flags & PLUGIN_LIST_HIDDEN) != 0) != hidden)
            continue;
        out.text(e.name, strnlen(e.name, sizeof e.name - 1));
        out.zero();
    }
}

// The file's bytes, at least two zero bytes past the end (the buffer is
// zeroed and twice the next power of two of the size).
class Reader {
public:
    // The size is narrowed to 32 bits here, so it must be bounded first; decodeSettings checks it
    // before making a Reader.
    explicit Reader(std::span<const std::uint8_t> data) : size(data.size())
    {
        const std::int64_t room = 2 * std::int64_t(nextPowerOfTwo(std::int32_t(size)));
        buffer.assign(std::size_t(room), 0);
        std::memcpy(buffer.data(), data.data(), size);
    }

    // Subtracting instead of adding at and n avoids overflow with a huge n. With a size of 20,
    // four bytes at 18 fail because only 2 are left.
    [[nodiscard]] bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    // Does no bounds check, so callers ask has first. The highest byte is taken first: 04 01 00 00
    // gives 260 again.
    [[nodiscard]] std::int32_t i32(std::size_t at) const
    {
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | buffer[at + std::size_t(i)];
        return std::int32_t(u);
    }
    // The end of the zero-terminated text at `at` (the offset of its zero),
    // or -1 when the file ends first.
    [[nodiscard]] std::int64_t textEnd(std::size_t at) const
    {
        // The search ends at the file's size, not the buffer's, so the zeros added behind the data
        // never pass for the end of a cut-off name.
        for (std::size_t p = at; p < size; ++p)
            if (buffer[p] == 0)
                return std::int64_t(p);
        return -1;
    }
    // The pointer leads into this Reader's buffer and is valid only as long as the Reader lives.
    [[nodiscard]] const char* at(std::size_t offset) const { return reinterpret_cast<const char*>(&buffer[offset]); }

    const std::size_t size;

private:
    std::vector<std::uint8_t> buffer;
};

// The list being read and the other one.
struct ListReading {
    std::int32_t* list;
    // A reference, so that names added by readList raise the count held in decodeSettings.
    std::int32_t& count;
    const std::int32_t* other;
    const std::int32_t& otherCount;
};

// One effect list at `at` (just past its tag): a count, then that many
// zero-ended names. `end` becomes the offset after the names. Names are
// matched against `installed` when `take`; an effect already in either
// list is skipped (the first listing in the file counts).
bool readList(const Reader& in, std::size_t at, const PluginNameList* installed, bool take, ListReading out,
              std::size_t& end)
{
    if (!in.has(at, 4))
        return false;
    // The count comes from the file and is checked against the bytes left before the loop trusts
    // it: 1000 names with 50 bytes left is refused.
    const std::int32_t names = in.i32(at);
    at += 4;
    // Every name takes at least its zero byte.
    if (names < 0 || std::size_t(names) > in.size - at)
        return false;
    for (std::int32_t n = 0; n < names; ++n) {
        const std::int64_t zero = in.textEnd(at);
        if (zero < 0)
            return false;
        const char* name = in.at(at);
        const std::size_t length = std::size_t(zero) - at;
        // The offset moves on before any name is skipped, so an ignored name is still passed over
        // and the next one starts in the right place.
        at = std::size_t(zero) + 1;
        // Names that are too long or find the list full are dropped silently; they do not make the
        // file damaged.
        if (!take || installed == nullptr || length >= std::size_t(PLUGIN_LIST_NAME) ||
            out.count >= SETTINGS_EFFECT_LIST)
            continue;
        const int index = installed->find(name);
        // An effect that is no longer installed simply drops out of the list.
        if (index < 0)
            continue;
        // Both lists are searched, so an effect named under PLHD and again under a later PLVS
        // stays hidden and is not listed twice.
        bool listed = false;
        for (std::int32_t i = 0; i < out.count && !listed; ++i)
            listed = out.list[i] == index;
        for (std::int32_t i = 0; i < out.otherCount && !listed; ++i)
            listed = out.other[i] == index;
        if (!listed)
            out.list[out.count++] = index;
    }
    end = at;
    return true;
}

// Gives "/a" for "/a/b", but an empty string for a path without a slash or directly under the
// root, which writeSettingsFile refuses.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

// Clamps the stored count to what can be indexed: -1 gives 0, and 12 with a capacity of 10 gives
// 10. Loops over entries should use this instead of count.
int PluginNameList::used() const
{
    const int limit = capacity < PLUGIN_LIST_CAPACITY ? capacity : PLUGIN_LIST_CAPACITY;
    return count < 0 ? 0 : (count > limit ? limit : count);
}

// Returns false for a null name or a full list. A name that is too long is cut to fit, and the
// last byte is set to zero because strncpy does not end a cut text.
bool PluginNameList::append(const char* name, std::uint32_t flags)
{
    if (name == nullptr || count < 0 || count >= capacity || count >= PLUGIN_LIST_CAPACITY)
        return false;
    PluginNameEntry& e = entries[std::size_t(count++)];
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.name[sizeof e.name - 1] = '\0';
    e.flags = flags;
    return true;
}

int PluginNameList::find(const char* name) const
{
    if (name == nullptr)
        return -1;
    // An exact match anywhere beats one that differs in case: with "echo" at 0 and "Echo" at 1,
    // looking for "Echo" gives 1, not 0.
    for (int i = 0; i < used(); ++i)
        if (std::strcmp(entries[std::size_t(i)].name, name) == 0)
            return i;
    for (int i = 0; i < used(); ++i)
        if (equalIgnoringCase(entries[std::size_t(i)].name, name))
            return i;
    return -1;
}

const char* settingsFileResultText(SettingsFileResult result)
{
    switch (result) {
    case SettingsFileResult::ok: return "settings file read";
    case SettingsFileResult::missing: return "no settings file";
    case SettingsFileResult::unreadable: return "settings file cannot be read";
    case SettingsFileResult::tooShort: return "settings file too short";
    case SettingsFileResult::tooLarge: return "settings file too large";
    case SettingsFileResult::foreignMagic: return "not a settings file";
    case SettingsFileResult::damaged: return "settings file damaged or truncated";
    case SettingsFileResult::noFolder: return "settings folder cannot be made";
    case SettingsFileResult::writeFailed: return "settings file cannot be written";
    }
    return "unknown settings file result";
}

// Only an absolute folder gives a path. The empty string returned otherwise is read as a missing
// file and refused when writing. "/opt/x" and "/opt/x/" both lead to "/opt/x/System/Vesko.cfg".
std::string settingsFilePath(const std::string& programFolder)
{
    if (programFolder.empty() || programFolder.front() != '/')
        return std::string();
    std::string path = programFolder;
    if (path.back() != '/')
        path += '/';
    return path + "System/Vesko.cfg";
}

// Optional parts are left out when they have nothing to say: an empty skin name, a buffer length
// of 0 or less, and the effect lists when display is null.
std::vector<std::uint8_t> encodeSettings(const Settings& s, const PluginNameList* display)
{
    Writer out;
    out.tag(MAGIC);
    out.tag("DSID");
    out.i32(s.deviceIndex);
    const std::size_t skinLength = strnlen(s.skinFileName, SKIN_NAME_LIMIT);
    if (skinLength > 0) {
        out.tag("SKNM");
        out.text(s.skinFileName, skinLength);
        out.zero();
        // decodeSettings ends the name at the first zero and steps over this second one as a byte
        // that starts no tag.
        out.zero();
    }
    if (s.mixBufferMs > 0) {
        out.tag("BSIZ");
        out.i32(s.mixBufferMs);
    }
    out.tag("SMFF");
    out.flag(s.saveSmallerFilesOn);
    out.tag("GFXM");
    out.flag(s.fasterNavigationOn);
    out.tag("CODC");
    out.i32(s.encoderSystem);
    out.i32(s.encoderCodec);
    out.i32(s.encoderBitrate);
    out.tag("PFLW");
    out.flag(s.playFollowOn);
    if (display != nullptr) {
        writeList(out, "PLHD", *display, true);
        writeList(out, "PLVS", *display, false);
    }
    // bytes is a member of out, so without the move the return would copy the whole vector.
    return std::move(out.bytes);
}

// Either the whole file is accepted or settings stays unchanged: values collect in a copy that is
// assigned at the very end. Optional tags missing from the file keep the caller's values.
SettingsFileResult decodeSettings(std::span<const std::uint8_t> bytes, Settings& settings,
                                  const PluginNameList* installed)
{
    // Checked here as well as in readSettingsFile, because fewer bytes may have been read than the
    // file's size promised.
    if (bytes.size() < 8)
        return SettingsFileResult::tooShort;
    if (std::int64_t(bytes.size()) > SETTINGS_FILE_LIMIT)
        return SettingsFileResult::tooLarge;
    const Reader in(bytes);
    if (std::memcmp(in.at(0), MAGIC, TAG) != 0)
        return SettingsFileResult::foreignMagic;

    // The file is walked record by record: a known tag's payload is passed
    // over whole (a skin name or a value never hides a later tag), other
    // bytes one at a time (tags are found by searching); for each tag the
    // first occurrence counts. Every record must lie wholly inside the file.
    Settings s = settings;
    std::int32_t hidden[SETTINGS_EFFECT_LIST]{};
    std::int32_t visible[SETTINGS_EFFECT_LIST]{};
    std::int32_t hiddenCount = 0;
    std::int32_t visibleCount = 0;
    std::int32_t values[3]{};
    // Bits of the tags met so far.
    using Seen = unsigned;
    constexpr Seen DSID = 1, SMFF = 2, GFXM = 4, CODC = 8, PFLW = 16, SKNM = 32, BSIZ = 64, PLHD = 128, PLVS = 256;
    // These five are what encodeSettings writes in every file, so a file without one of them is
    // refused.
    constexpr Seen required = DSID | SMFF | GFXM | CODC | PFLW;
    unsigned seen = 0;
    // Reads `n` values at `at`; false when they run past the end.
    const auto fixed = [&](std::size_t at, std::size_t n, Seen which, std::size_t& next) {
        if (!in.has(at, 4 * n))
            return false;
        // A repeated tag leaves values alone but is still checked for length and passed over.
        if ((seen & which) == 0)
            for (std::size_t i = 0; i < n; ++i)
                values[i] = in.i32(at + 4 * i);
        next = at + 4 * n;
        return true;
    };
    // With DSID right behind the magic, p is 4, its payload starts at 8 and next becomes 12, where
    // the following tag is looked for.
    std::size_t p = TAG;
    // Ends when fewer than four bytes are left, since no tag fits there; such leftover bytes are
    // ignored.
    while (in.has(p, TAG)) {
        const char* tag = in.at(p);
        const std::size_t payload = p + TAG;
        // One byte forward is the default for bytes that start no tag; a recognised record
        // replaces it with the offset behind its payload.
        std::size_t next = p + 1;
        bool good = true;
        Seen which = 0;
        if (std::memcmp(tag, "DSID", TAG) == 0) {
            which = DSID;
            good = fixed(payload, 1, which, next);
            if (good && (seen & which) == 0)
                s.deviceIndex = values[0];
        } else if (std::memcmp(tag, "BSIZ", TAG) == 0) {
            which = BSIZ;
            good = fixed(payload, 1, which, next);
            if (good && (seen & which) == 0)
                s.mixBufferMs = values[0];
        } else if (std::memcmp(tag, "SMFF", TAG) == 0 || std::memcmp(tag, "GFXM", TAG) == 0 ||
                   std::memcmp(tag, "PFLW", TAG) == 0) {
            // The first letter is enough here because the three accepted tags begin with S, G and
            // P.
            which = tag[0] == 'S' ? SMFF : (tag[0] == 'G' ? GFXM : PFLW);
            std::uint8_t& flag = which == SMFF ? s.saveSmallerFilesOn
                                 : which == GFXM ? s.fasterNavigationOn
                                                 : s.playFollowOn;
            good = fixed(payload, 1, which, next);
            if (good && (seen & which) == 0)
                flag = values[0] != 0 ? 1 : 0;
        } else if (std::memcmp(tag, "CODC", TAG) == 0) {
            which = CODC;
            good = fixed(payload, 3, which, next);
            if (good && (seen & which) == 0) {
                s.encoderSystem = values[0];
                s.encoderCodec = values[1];
                s.encoderBitrate = values[2];
            }
        } else if (std::memcmp(tag, "SKNM", TAG) == 0) {
            which = SKNM;
            const std::int64_t zero = in.textEnd(payload);
            good = zero >= 0;
            if (good) {
                const std::size_t length = std::size_t(zero) - payload;
                // An empty name keeps the skin there was.
                if ((seen & which) == 0 && length > 0) {
                    // A longer name is cut to 260 characters, with the closing zero at index 260,
                    // the last one in the array.
                    const std::size_t kept = length < SKIN_NAME_LIMIT ? length : SKIN_NAME_LIMIT;
                    std::memcpy(s.skinFileName, in.at(payload), kept);
                    s.skinFileName[kept] = '\0';
                }
                next = std::size_t(zero) + 1;
            }
        } else if (std::memcmp(tag, "PLHD", TAG) == 0) {
            which = PLHD;
            // A repeated list is still walked with take false, so its bounds are checked and its
            // end is known, but none of its names are added.
            good = readList(in, payload, installed, (seen & which) == 0,
                            ListReading{hidden, hiddenCount, visible, visibleCount}, next);
        } else if (std::memcmp(tag, "PLVS", TAG) == 0) {
            which = PLVS;
            good = readList(in, payload, installed, (seen & which) == 0,
                            ListReading{visible, visibleCount, hidden, hiddenCount}, next);
        }
        if (!good)
            return SettingsFileResult::damaged;
        // Set only after the record is dealt with; set earlier, the first occurrence would already
        // look like a repeat and be ignored.
        seen |= which;
        p = next;
    }
    if ((seen & required) != required)
        return SettingsFileResult::damaged;
    // Without an installed list the lists stay as they were; an absent list is empty.
    if (installed != nullptr) {
        s.hiddenCount = hiddenCount;
        s.visibleCount = visibleCount;
        std::memcpy(s.hiddenEffects, hidden, sizeof hidden);
        std::memcpy(s.visibleEffects, visible, sizeof visible);
    }
    settings = s;
    return SettingsFileResult::ok;
}

// Fills settings only when the result is ok. Every failure after the open passes through the
// single close below.
SettingsFileResult readSettingsFile(const std::string& path, Settings& settings, const PluginNameList* installed)
{
    if (path.empty())
        return SettingsFileResult::missing;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file or folder is told apart from a file that exists but cannot be opened, so
    // callers can treat the first as normal.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? SettingsFileResult::missing : SettingsFileResult::unreadable;
    struct stat info {};
    SettingsFileResult result = SettingsFileResult::ok;
    // Asking the open descriptor, not the path, ensures that the size belongs to the file actually
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        result = SettingsFileResult::unreadable;
    else if (info.st_size < 8)
        result = SettingsFileResult::tooShort;
    else if (info.st_size > SETTINGS_FILE_LIMIT)
        result = SettingsFileResult::tooLarge;
    std::vector<std::uint8_t> bytes;
    if (result == SettingsFileResult::ok) {
        bytes.resize(std::size_t(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            // read may deliver less than asked, so the loop continues behind what it already has.
            // An interrupted call is repeated; the end of the file or another error stops the
            // loop, and decodeSettings judges what arrived.
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        // A file that shrank while read is taken at the length read.
        bytes.resize(done);
    }
    ::close(fd);
    if (result != SettingsFileResult::ok)
        return result;
    return decodeSettings(bytes, settings, installed);
}

// Makes the folder if needed, but only its last level: when the parent is missing too, mkdir fails
// and the result is noFolder.
SettingsFileResult writeSettingsFile(const std::string& path, const Settings& settings,
                                     const PluginNameList* display)
{
    const std::string folder = folderOf(path);
    if (folder.empty() || folder.front() != '/')
        return SettingsFileResult::noFolder;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        // EEXIST is accepted because another process may create the folder between stat and mkdir.
        if (errno != ENOENT || (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST))
            return SettingsFileResult::noFolder;
    } else if (!S_ISDIR(info.st_mode)) {
        return SettingsFileResult::noFolder;
    }

    // The whole content is built in memory before the old file is touched.
    const std::vector<std::uint8_t> bytes = encodeSettings(settings, display);
    // A complete new file replaces the old one, keeping its mode and owner.
    if (!writeFileReplacing(path, bytes))
        return SettingsFileResult::writeFailed;
    return SettingsFileResult::ok;
}
