#include "shell/dialogs/SettingsFile.h"

#include "shell/dialogs/CommandLine.h"

#include "core/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char MAGIC[] = "VCFG";
constexpr std::size_t TAG = 4;
constexpr std::size_t SKIN_NAME_LIMIT = SETTINGS_SKIN_NAME - 1;

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (foldAscii(*a) != foldAscii(*b))
            return false;
    return *a == *b;
}

// Little-endian field writer.
class Writer {
public:
    // Byte by byte: g++ 12 at -O1 with TSan misreads a range insert into an
    // empty vector as an overflow (-Wstringop-overflow).
    void tag(const char* t) { text(t, TAG); }
    void i32(std::int32_t v)
    {
        const auto u = std::uint32_t(v);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(std::uint8_t(u >> shift));
    }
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
    std::int32_t names = 0;
    for (int i = 0; i < display.used(); ++i)
        if (((display.entries[i].flags & PLUGIN_LIST_HIDDEN) != 0) == hidden)
            ++names;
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
// zeroed and twice the next power of two of the size), so that a text the
// file cuts short ends where the file does.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : size(data.size())
    {
        const std::int64_t room = 2 * std::int64_t(nextPowerOfTwo(std::int32_t(size)));
        buffer.assign(std::size_t(room), 0);
        std::memcpy(buffer.data(), data.data(), size);
    }

    [[nodiscard]] bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    [[nodiscard]] std::int32_t i32(std::size_t at) const
    {
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | buffer[at + std::size_t(i)];
        return std::int32_t(u);
    }
    // The offset of the zero that ends the text at `at`: the file's own, or
    // its size when the file ends first (the appended zero).
    [[nodiscard]] std::size_t textEnd(std::size_t at) const
    {
        std::size_t p = at;
        while (p < size && buffer[p] != 0)
            ++p;
        return p;
    }
    [[nodiscard]] const char* at(std::size_t offset) const { return reinterpret_cast<const char*>(&buffer[offset]); }

    const std::size_t size;

private:
    std::vector<std::uint8_t> buffer;
};

// The list being read and the other one.
struct ListReading {
    std::int32_t* list;
    std::int32_t& count;
    const std::int32_t* other;
    const std::int32_t& otherCount;
};

// One effect list at `at` (just past its tag): a count, then that many
// zero-ended names, never read past the end of the file. `end` becomes the
// offset after what was read. Names are matched against `installed` when
// `take`; an effect already in either list is skipped (the first listing in
// the file counts). False when the file ends before the count or the names.
bool readList(const Reader& in, std::size_t at, const PluginNameList* installed, bool take, ListReading out,
              std::size_t& end)
{
    end = in.size;
    if (!in.has(at, 4))
        return false;
    const std::int32_t names = in.i32(at);
    at += 4;
    end = at;
    if (names < 0)
        return false;
    for (std::int32_t n = 0; n < names; ++n) {
        if (at >= in.size)
            return false;
        const std::size_t zero = in.textEnd(at);
        const char* name = in.at(at);
        const std::size_t length = zero - at;
        at = zero + 1;
        if (!take || installed == nullptr || length >= std::size_t(PLUGIN_LIST_NAME) ||
            out.count >= SETTINGS_EFFECT_LIST)
            continue;
        const int index = installed->find(name);
        if (index < 0)
            continue;
        bool listed = false;
        for (std::int32_t i = 0; i < out.count && !listed; ++i)
            listed = out.list[i] == index;
        for (std::int32_t i = 0; i < out.otherCount && !listed; ++i)
            listed = out.other[i] == index;
        if (!listed)
            out.list[out.count++] = index;
    }
    end = at > in.size ? in.size : at;
    return at <= in.size;
}

// The tags of the file, in the order they are written.
enum TagKind : unsigned { DSID, SKNM, BSIZ, SMFF, GFXM, CODC, PFLW, PLHD, PLVS, TAG_KINDS };
constexpr const char* TAG_NAMES[TAG_KINDS] = {"DSID", "SKNM", "BSIZ", "SMFF", "GFXM", "CODC", "PFLW", "PLHD", "PLVS"};
// The tags a file written here always holds.
constexpr unsigned REQUIRED = (1u << DSID) | (1u << SMFF) | (1u << GFXM) | (1u << CODC) | (1u << PFLW);

int tagKindAt(const Reader& in, std::size_t p)
{
    for (unsigned kind = 0; kind < TAG_KINDS; ++kind)
        if (std::memcmp(in.at(p), TAG_NAMES[kind], TAG) == 0)
            return int(kind);
    return -1;
}

// Reads a file's records into a copy of the settings: each tag once (its
// first occurrence), each value only where it lies wholly inside the file.
class Decoder {
public:
    Decoder(const Reader& in, const Settings& settings, const PluginNameList* installed)
        : in(in), s(settings), installed(installed)
    {
    }

    // The record of `kind` whose tag is at `p`; the offset after it. A record
    // the file cuts short gives what lies inside and marks the file damaged.
    std::size_t take(unsigned kind, std::size_t p)
    {
        const std::size_t payload = p + TAG;
        seen |= 1u << kind;
        switch (kind) {
        case DSID: return value(payload, s.deviceIndex);
        case BSIZ: return value(payload, s.mixBufferMs);
        case SMFF: return flag(payload, s.saveSmallerFilesOn);
        case GFXM: return flag(payload, s.fasterNavigationOn);
        case PFLW: return flag(payload, s.playFollowOn);
        case CODC: {
            const std::size_t a = value(payload, s.encoderSystem);
            const std::size_t b = value(a, s.encoderCodec);
            return value(b, s.encoderBitrate);
        }
        case SKNM: {
            const std::size_t zero = in.textEnd(payload);
            const std::size_t length = zero - payload;
            // An empty name keeps the skin there was.
            if (length > 0) {
                const std::size_t kept = length < SKIN_NAME_LIMIT ? length : SKIN_NAME_LIMIT;
                std::memcpy(s.skinFileName, in.at(payload), kept);
                s.skinFileName[kept] = '\0';
            }
            if (zero >= in.size)
                damaged = true;
            nameFrom = p;
            nameTo = zero;
            return zero + 1;
        }
        case PLHD:
        case PLVS: {
            std::size_t end = 0;
            const bool whole = kind == PLHD ? readList(in, payload, installed, true,
                                                       ListReading{hidden, hiddenCount, visible, visibleCount}, end)
                                            : readList(in, payload, installed, true,
                                                       ListReading{visible, visibleCount, hidden, hiddenCount}, end);
            damaged = damaged || !whole;
            return end;
        }
        default: return p + 1;
        }
    }

    // The offset after the record of `kind` at `p`, which is not taken: a
    // later copy of a tag is passed over like its first.
    [[nodiscard]] std::size_t pass(unsigned kind, std::size_t p) const
    {
        const std::size_t payload = p + TAG;
        switch (kind) {
        case SKNM: return in.textEnd(payload) + 1;
        case CODC: return std::min(payload + 12, in.size);
        case PLHD:
        case PLVS: {
            std::int32_t none = 0;
            std::size_t end = 0;
            (void)readList(in, payload, nullptr, false, ListReading{nullptr, none, nullptr, none}, end);
            return end;
        }
        default: return std::min(payload + 4, in.size);
        }
    }

    // Walks the file record by record: a record's payload is passed over
    // whole (a value or a skin name never hides a later tag), other bytes one
    // at a time; for each tag the first occurrence counts.
    void walk()
    {
        std::size_t p = TAG;
        while (in.has(p, TAG)) {
            const int kind = tagKindAt(in, p);
            if (kind < 0) {
                // Zero bytes pad (a skin name ends with two); anything else is no part of a record.
                stray = stray || *in.at(p) != '\0';
                ++p;
                continue;
            }
            if ((seen & (1u << kind)) == 0) {
                p = take(unsigned(kind), p);
                continue;
            }
            p = pass(unsigned(kind), p);
        }
        damaged = damaged || (seen & REQUIRED) != REQUIRED;
    }

    // A byte lost or changed can make a record swallow the next tag, which
    // leaves stray bytes behind: then every tag the walk missed is searched
    // for on its own, at any offset outside the skin name. A tag found so
    // marks the file damaged.
    void searchMissing()
    {
        if (!damaged && !stray)
            return;
        // The skin name first: no other tag is taken from inside it.
        for (const unsigned kind : {SKNM, DSID, BSIZ, SMFF, GFXM, CODC, PFLW, PLHD, PLVS}) {
            if ((seen & (1u << kind)) != 0)
                continue;
            for (std::size_t p = TAG; in.has(p, TAG); ++p) {
                if (p + TAG > nameFrom && p < nameTo)
                    continue;
                if (std::memcmp(in.at(p), TAG_NAMES[kind], TAG) == 0) {
                    damaged = true;
                    (void)take(kind, p);
                    break;
                }
            }
        }
    }

    // The lists as read: without an installed list they stay as they were;
    // an absent list is empty.
    void finishLists()
    {
        if (installed == nullptr)
            return;
        s.hiddenCount = hiddenCount;
        s.visibleCount = visibleCount;
        std::memcpy(s.hiddenEffects, hidden, sizeof hidden);
        std::memcpy(s.visibleEffects, visible, sizeof visible);
    }

    const Reader& in;
    Settings s;
    const PluginNameList* installed;
    unsigned seen = 0;
    bool damaged = false;
    bool stray = false;  // bytes between records that belong to none

private:
    // One 32-bit value when it lies wholly inside the file; the offset after it.
    std::size_t value(std::size_t at, std::int32_t& out)
    {
        if (!in.has(at, 4)) {
            damaged = true;
            return in.size;
        }
        out = in.i32(at);
        return at + 4;
    }
    std::size_t flag(std::size_t at, std::uint8_t& out)
    {
        if (!in.has(at, 4)) {
            damaged = true;
            return in.size;
        }
        out = in.i32(at) != 0 ? 1 : 0;
        return at + 4;
    }

    std::int32_t hidden[SETTINGS_EFFECT_LIST]{};
    std::int32_t visible[SETTINGS_EFFECT_LIST]{};
    std::int32_t hiddenCount = 0;
    std::int32_t visibleCount = 0;
    // The bytes of the skin name taken ("SKNM" included).
    std::size_t nameFrom = 0;
    std::size_t nameTo = 0;
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

int PluginNameList::used() const
{
    const int limit = capacity < PLUGIN_LIST_CAPACITY ? capacity : PLUGIN_LIST_CAPACITY;
    return count < 0 ? 0 : (count > limit ? limit : count);
}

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
    case SettingsFileResult::damaged: return "settings file damaged: read in part";
    case SettingsFileResult::noFolder: return "settings folder cannot be made";
    case SettingsFileResult::writeFailed: return "settings file cannot be written";
    }
    return "unknown settings file result";
}

std::string settingsFilePath(const std::string& programFolder)
{
    if (programFolder.empty() || programFolder.front() != '/')
        return std::string();
    std::string path = programFolder;
    if (path.back() != '/')
        path += '/';
    return path + "System/Vesko.cfg";
}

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
    return std::move(out.bytes);
}

SettingsFileResult decodeSettings(std::span<const std::uint8_t> bytes, Settings& settings,
                                  const PluginNameList* installed)
{
    if (bytes.size() < 8)
        return SettingsFileResult::tooShort;
    if (std::int64_t(bytes.size()) > SETTINGS_FILE_LIMIT)
        return SettingsFileResult::tooLarge;
    const Reader in(bytes);
    if (std::memcmp(in.at(0), MAGIC, TAG) != 0)
        return SettingsFileResult::foreignMagic;
    Decoder decoder(in, settings, installed);
    decoder.walk();
    decoder.searchMissing();
    decoder.finishLists();
    settings = decoder.s;
    return decoder.damaged ? SettingsFileResult::damaged : SettingsFileResult::ok;
}

SettingsFileResult readSettingsFile(const std::string& path, Settings& settings, const PluginNameList* installed)
{
    if (path.empty())
        return SettingsFileResult::missing;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? SettingsFileResult::missing : SettingsFileResult::unreadable;
    struct stat info {};
    SettingsFileResult result = SettingsFileResult::ok;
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

SettingsFileResult writeSettingsFile(const std::string& path, const Settings& settings,
                                     const PluginNameList* display)
{
    const std::string folder = folderOf(path);
    if (folder.empty() || folder.front() != '/')
        return SettingsFileResult::noFolder;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT || (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST))
            return SettingsFileResult::noFolder;
    } else if (!S_ISDIR(info.st_mode)) {
        return SettingsFileResult::noFolder;
    }

    const std::vector<std::uint8_t> bytes = encodeSettings(settings, display);
    // A complete new file replaces the old one, keeping its mode and owner.
    if (!writeFileReplacing(path, bytes))
        return SettingsFileResult::writeFailed;
    return SettingsFileResult::ok;
}
