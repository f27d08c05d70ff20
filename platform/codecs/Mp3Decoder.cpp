#include "platform/codecs/Mp3Decoder.h"

#include <mpg123.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

mpg123_handle* mh(void* p) { return static_cast<mpg123_handle*>(p); }

// The synthesis filter's ring offset repeats every 16 decoded frames whatever
// the frame's slot count (12, 18 or 36 slots, each moving it by one).
constexpr std::int64_t SYNTH_PERIOD = 16;
// Frames decoded ahead of a seek target so that the bit reservoir and the
// overlap of the previous granules are back (four, as for ISO compliance).
constexpr std::int64_t MIN_PREROLL = 4;
// Layer III frames take main data from up to 511 bytes before their own
// header (the bit reservoir): the frame before the target must find all of
// it, so the pre-roll spans at least this many bytes of input ahead of it.
constexpr std::int64_t RESERVOIR_BYTES = 1024;
// Frames of pre-roll when the frame offsets are not known.
constexpr std::int64_t BLIND_PREROLL = 24;

bool initLibrary() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = mpg123_init() == MPG123_OK; });
    return ready;
}

}  // namespace

namespace {

// Bytes in memory read through the library's reader callbacks.
struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

mpg123_ssize_t memoryRead(void* handle, void* buffer, size_t count) {
    auto* in = static_cast<MemoryReader*>(handle);
    std::size_t left = in->bytes.size() - std::min(in->pos, in->bytes.size());
    std::size_t n = std::min(count, left);
    if (n > 0) std::memcpy(buffer, in->bytes.data() + in->pos, n);
    in->pos += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t memorySeek(void* handle, off_t offset, int whence) {
    auto* in = static_cast<MemoryReader*>(handle);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<std::int64_t>(in->pos);
    else if (whence == SEEK_END) base = static_cast<std::int64_t>(in->bytes.size());
    else if (whence != SEEK_SET) return -1;
    std::int64_t target = base + static_cast<std::int64_t>(offset);
    if (target < 0 || target > static_cast<std::int64_t>(in->bytes.size())) return -1;
    in->pos = static_cast<std::size_t>(target);
    return static_cast<off_t>(target);
}

}  // namespace

struct Mp3Decoder::Input {
    bool inMemory = false;
    std::string path;
    MemoryReader memory;
};

Mp3Decoder::Mp3Decoder() = default;

bool Mp3Decoder::libraryReady() { return initLibrary(); }

Mp3Decoder::~Mp3Decoder() { close(); }

bool Mp3Decoder::openFile(const std::string& path) {
    close();
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    input = std::make_unique<Input>();
    input->path = path;
    size = static_cast<std::int64_t>(st.st_size);
    if (!openHandle()) {
        close();
        return false;
    }
    return true;
}

bool Mp3Decoder::openMemory(std::span<const std::uint8_t> bytes) {
    close();
    if (bytes.data() == nullptr || bytes.empty()) return false;
    input = std::make_unique<Input>();
    input->inMemory = true;
    input->memory.bytes = bytes;
    size = static_cast<std::int64_t>(bytes.size());
    if (!openHandle()) {
        close();
        return false;
    }
    return true;
}

void Mp3Decoder::close() {
    if (handle != nullptr) {
        mpg123_close(mh(handle));
        mpg123_delete(mh(handle));
        handle = nullptr;
    }
    input.reset();
    rate = 0;
    channelCount = 0;
    size = -1;
    frameData = {};
    pending = false;
    lastFrame = -1;
    lastOffset = 0;
    nextFrame = 0;
    synthFrames = 0;
    startFrame = 0;
    startPreroll = 0;
    broken = false;
    offsets.clear();
}

// Creates a library handle on `input`. The first open finds the format of the
// first frame among every rate and both channel counts at 16 bits, then fixes
// the table to exactly that format; a reopen starts with the fixed table.
bool Mp3Decoder::openHandle() {
    if (!initLibrary()) return false;
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (h == nullptr) return false;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
    // A growing index that records every frame, so that seeks jump.
    mpg123_param(h, MPG123_INDEX_SIZE, -1000, 0);
    // The library's own pre-frames decode the stream's start (see noteStart).
    long preframes = 0;
    double unused = 0;
    if (mpg123_getparam(h, MPG123_PREFRAMES, &preframes, &unused) == MPG123_OK && preframes >= 0)
        startPreframes = preframes;
    mpg123_format_none(h);
    if (rate != 0) {
        mpg123_format(h, static_cast<long>(rate), channelCount, MPG123_ENC_SIGNED_16);
    } else {
        const long* rates = nullptr;
        std::size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (std::size_t i = 0; i < rateCount; ++i)
            mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    int r;
    if (input->inMemory) {
        input->memory.pos = 0;
        r = mpg123_replace_reader_handle(h, memoryRead, memorySeek, nullptr);
        if (r == MPG123_OK) r = mpg123_open_handle(h, &input->memory);
    } else {
        r = mpg123_open(h, input->path.c_str());
    }
    if (r != MPG123_OK) {
        mpg123_delete(h);
        return false;
    }
    long foundRate = 0;
    int foundChannels = 0;
    int encoding = 0;
    if (mpg123_getformat(h, &foundRate, &foundChannels, &encoding) != MPG123_OK || foundRate <= 0 ||
        (foundChannels != 1 && foundChannels != 2) || encoding != MPG123_ENC_SIGNED_16 ||
        (rate != 0 && (static_cast<std::uint32_t>(foundRate) != rate || foundChannels != channelCount))) {
        mpg123_close(h);
        mpg123_delete(h);
        return false;
    }
    if (rate == 0) {
        rate = static_cast<std::uint32_t>(foundRate);
        channelCount = static_cast<std::uint16_t>(foundChannels);
        mpg123_format_none(h);
        mpg123_format(h, foundRate, foundChannels, MPG123_ENC_SIGNED_16);
    }
    noteStart(h);
    handle = h;
    frameData = {};
    pending = false;
    lastFrame = -1;
    lastOffset = 0;
    nextFrame = 0;
    synthFrames = 0;
    broken = false;
    return true;
}

// Called once the first frame is read: the library has fixed where its output
// starts (a long encoder delay skips whole frames) and decodes the frames
// before that with its default pre-frames, as the mpg123 command does; from
// here on pre-roll is ours (seekFrame) and the library adds only what it must.
void Mp3Decoder::noteStart(void* h) {
    startFrame = std::max<std::int64_t>(static_cast<std::int64_t>(mpg123_tellframe(mh(h))), 0);
    mpg123_frameinfo info{};
    const bool layer3 = mpg123_info(mh(h), &info) != MPG123_OK || info.layer == 3;
    // The library's rule for the frames it decodes ahead of a start.
    const std::int64_t ahead = layer3 ? std::max<std::int64_t>(startPreframes, 1) : std::min<std::int64_t>(startPreframes, 2);
    startPreroll = std::min(startFrame, ahead);
    mpg123_param(mh(h), MPG123_PREFRAMES, 0, 0);
}

void Mp3Decoder::saveLibraryIndex() {
    off_t* table = nullptr;
    off_t step = 0;
    std::size_t fill = 0;
    if (mpg123_index(mh(handle), &table, &step, &fill) != MPG123_OK || step != 1 || fill <= offsets.size())
        return;
    offsets.assign(table, table + fill);
}

void Mp3Decoder::restoreLibraryIndex() {
    if (offsets.empty()) return;
    // The library copies the table, so ours is handed over as it is.
    static_assert(std::is_same_v<off_t, std::int64_t>);
    mpg123_set_index(mh(handle), offsets.data(), 1, offsets.size());
}

// Opens the input again on the handle it already has: closing resets the
// decoder's whole state as a new handle has it, and no handle is allocated
// (a restart from frame 0 happens on the players' output threads).
bool Mp3Decoder::reopenHandle() {
    mpg123_handle* h = mh(handle);
    mpg123_close(h);
    mpg123_param(h, MPG123_PREFRAMES, startPreframes, 0);
    int r;
    if (input->inMemory) {
        input->memory.pos = 0;
        r = mpg123_open_handle(h, &input->memory);
    } else {
        r = mpg123_open(h, input->path.c_str());
    }
    long foundRate = 0;
    int foundChannels = 0;
    int encoding = 0;
    if (r != MPG123_OK || mpg123_getformat(h, &foundRate, &foundChannels, &encoding) != MPG123_OK ||
        static_cast<std::uint32_t>(foundRate) != rate || foundChannels != channelCount ||
        encoding != MPG123_ENC_SIGNED_16)
        return false;
    noteStart(h);
    frameData = {};
    pending = false;
    lastFrame = -1;
    lastOffset = 0;
    nextFrame = 0;
    synthFrames = 0;
    broken = false;
    return true;
}

bool Mp3Decoder::reopen() {
    // The library's output buffer may be freed from here on.
    frameData = {};
    pending = false;
    if (!input) return false;
    saveLibraryIndex();
    if (handle != nullptr && rate != 0 && reopenHandle()) {
        restoreLibraryIndex();
        return true;
    }
    if (handle != nullptr) {
        mpg123_close(mh(handle));
        mpg123_delete(mh(handle));
        handle = nullptr;
    }
    if (!openHandle()) return false;
    restoreLibraryIndex();
    return true;
}

std::vector<std::int64_t> Mp3Decoder::frameOffsetTable() const {
    off_t* table = nullptr;
    off_t step = 0;
    std::size_t fill = 0;
    if (handle == nullptr || mpg123_index(mh(handle), &table, &step, &fill) != MPG123_OK || step != 1 || table == nullptr)
        return offsets;
    return std::vector<std::int64_t>(table, table + fill);
}

void Mp3Decoder::setFrameOffsets(std::span<const std::int64_t> frameOffsets) {
    if (handle == nullptr || frameOffsets.empty()) return;
    offsets.assign(frameOffsets.begin(), frameOffsets.end());
    restoreLibraryIndex();
}

std::uint32_t Mp3Decoder::durationMs() {
    if (handle == nullptr || rate == 0) return 0;
    off_t samples = mpg123_length(mh(handle));
    if (samples <= 0) return 0;
    std::uint64_t ms = static_cast<std::uint64_t>(samples) * 1000u / rate;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, UINT32_MAX));
}

std::uint32_t Mp3Decoder::frameSampleCount() const {
    return channelCount == 0 ? 0 : static_cast<std::uint32_t>(frameData.size() / channelCount);
}

Mp3Decoder::Status Mp3Decoder::decodeFrame() {
    if (pending) {
        pending = false;  // the frame a seek had to decode already
        return Status::Ok;
    }
    frameData = {};
    if (handle == nullptr || broken) return Status::Error;
    for (;;) {
        off_t num = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        int r = mpg123_decode_frame(mh(handle), &num, &audio, &bytes);
        if (r == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0;
            int encoding = 0;
            // The table allows one format only; anything else cannot be copied.
            if (mpg123_getformat(mh(handle), &newRate, &newChannels, &encoding) != MPG123_OK ||
                static_cast<std::uint32_t>(newRate) != rate || newChannels != channelCount ||
                encoding != MPG123_ENC_SIGNED_16) {
                broken = true;
                return Status::Error;
            }
            if (bytes == 0) continue;
        } else if (r == MPG123_DONE) {
            return Status::End;
        } else if (r != MPG123_OK) {
            broken = true;
            return Status::Error;
        }
        std::size_t values = bytes / sizeof(std::int16_t);
        values -= values % channelCount;
        // The library's output buffer holds aligned 16-bit samples.
        frameData = {reinterpret_cast<const std::int16_t*>(audio), values};
        lastFrame = static_cast<std::int64_t>(num);
        lastOffset = static_cast<std::int64_t>(mpg123_framepos(mh(handle)));
        // Frames trimmed away whole at the start (the encoder delay can span
        // several frames) are not handed out; of them only the library's
        // pre-frames went through the filter.
        if (lastFrame > nextFrame) synthFrames += static_cast<std::uint64_t>(std::min(lastFrame - nextFrame, startPreroll));
        synthFrames += 1;
        nextFrame = lastFrame + 1;
        return Status::Ok;
    }
}

bool Mp3Decoder::seekFrame(std::int64_t frame) {
    if (handle == nullptr || frame < 0) return false;
    // After an error the handle is opened afresh before it is used again.
    bool fresh = false;
    if (broken) {
        if (!reopen()) return false;
        fresh = true;
    }
    if (pending) {
        if (frame == lastFrame) return true;
        pending = false;
    }
    if (frame == nextFrame) return true;
    // The frame just handed out (a read that ended inside it) is handed out
    // again: the library's buffer holds it until the next decode.
    if (frame == lastFrame && !frameData.empty()) {
        pending = true;
        return true;
    }

    mpg123_frameinfo info{};
    bool layer3 = mpg123_info(mh(handle), &info) != MPG123_OK || info.layer == 3;
    // Frames the library itself decodes ahead of a seek to frame j.
    auto libraryPreroll = [&](std::int64_t j) -> std::int64_t { return layer3 && j > 0 ? 1 : 0; };
    // The library's table of frame offsets, when it reaches the target.
    off_t* table = nullptr;
    off_t step = 0;
    std::size_t fill = 0;
    bool haveOffsets = mpg123_index(mh(handle), &table, &step, &fill) == MPG123_OK && step == 1 &&
                       table != nullptr && static_cast<std::int64_t>(fill) > frame;
    auto enoughLead = [&](std::int64_t j) {
        std::int64_t lead = libraryPreroll(j) + (frame - j);
        if (lead < MIN_PREROLL) return false;
        if (!layer3) return true;
        if (!haveOffsets) return frame - j >= BLIND_PREROLL;
        return static_cast<std::int64_t>(table[frame - 1] - table[j > 0 ? j - 1 : 0]) >= RESERVOIR_BYTES;
    };
    // Starting at j, frame `frame` is decoded as synthesised frame number
    // synth + pre-roll + (frame - j); a sequential decode has it at `frame`.
    auto samePhase = [&](std::int64_t j, std::uint64_t synth) {
        std::int64_t s = static_cast<std::int64_t>(synth % SYNTH_PERIOD) + libraryPreroll(j) - j;
        return ((s % SYNTH_PERIOD) + SYNTH_PERIOD) % SYNTH_PERIOD == 0;
    };
    // The nearest start with enough lead and the same filter phase; 0 means
    // decoding from the start.
    // The library refuses to start before the first frame it hands out.
    auto pick = [&](std::uint64_t synth) -> std::int64_t {
        for (std::int64_t j = frame - 1; j >= std::max<std::int64_t>(startFrame, 1); --j)
            if (enoughLead(j) && samePhase(j, synth)) return j;
        return synth % SYNTH_PERIOD == 0 ? 0 : -1;
    };

    std::int64_t start = pick(synthFrames);
    // The library may free or reuse its output buffer from here on: the last
    // frame is not handed out again, whether the seek succeeds or not.
    frameData = {};
    if (start <= 0) {
        // Near the start only a decoder opened afresh decodes as the
        // sequential pass did (a seek to frame 0 skips what the library
        // keeps from reading the stream's first header).
        if (!fresh && !reopen()) return false;
        start = 0;
    } else {
        off_t got = mpg123_seek_frame(mh(handle), static_cast<off_t>(start), SEEK_SET);
        if (got != static_cast<off_t>(start)) {
            broken = true;
            return false;
        }
        synthFrames += static_cast<std::uint64_t>(libraryPreroll(start));
        nextFrame = start;
    }
    while (nextFrame < frame) {
        if (decodeFrame() != Status::Ok) return false;
    }
    if (lastFrame == frame) {
        pending = true;  // the pre-roll ran into the target itself
        return true;
    }
    frameData = {};
    return nextFrame == frame;
}
