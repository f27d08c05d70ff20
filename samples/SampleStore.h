#pragma once
// The interface through which a sample stores itself in a song file: the
// song writer asks storedSize first, then write, and records storeId in front
// of the body; the loaders that the sample pool registers by store id and
// kind read such bodies back. Both sides get the song's context in place of
// a current directory: the song's folder (linked paths are relative to it),
// where alerts go, the open dialog for a missing file and, while a song is
// saved, the MP3 files made for compressed forms. Called on the thread that
// saves or loads the song; the context belongs to that one song file.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

inline constexpr std::uint32_t SAMPLE_STORE_DATA = 256;
inline constexpr std::uint32_t SAMPLE_STORE_NAME = 4096;

class ChunkReader;
class Sample;
class SamplePool;
class SongFileReport;

struct SampleStoreContext {
    SamplePool* pool = nullptr;       // the pool samples are loaded into
    std::string songFolder;           // absolute, without a trailing '/'
    SongFileReport* report = nullptr; // alerts and the status line; none: nothing shown
    // Asks the user for a missing linked file; the chosen absolute path.
    std::function<std::optional<std::string>(const std::string& missingPath)> askForFile;
    // MP3 files made for the compressed forms during one save: one per
    // sample, reused by every size query, read and deleted by the write.
    std::map<const Sample*, std::string> compressed;
};

class SampleStore {
public:
    virtual ~SampleStore() = default;
    // Writes the stored body into dest; returns the bytes written, 0 when it
    // cannot be produced or does not fit.
    virtual std::uint32_t write(std::span<std::uint8_t> dest, bool embed, bool compress,
                                SampleStoreContext& context) = 0;
    // Bytes write will produce for the same flags; 0 when it cannot be stored.
    [[nodiscard]] virtual std::uint32_t storedSize(bool embed, bool compress, SampleStoreContext& context) = 0;
    [[nodiscard]] virtual std::uint32_t storeId() const = 0;
};

// Store id 4096: a body that names a sample already in the pool.
class SampleNameStore {
public:
    // Reads storedSize bytes and returns the pool sample of exactly that
    // name, or null (then the user is told the sample is missing).
    [[nodiscard]] static Sample* load(ChunkReader& stream, std::uint32_t storedSize, SampleStoreContext& context);
};
