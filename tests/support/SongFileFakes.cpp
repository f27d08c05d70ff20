/*
 * Keeps songs' samples and effects in plain memory so that song file code can be run without real
 * audio files, plug-ins or windows. A sample body written by write can be read back by load, which
 * adds a new entry to the same list that add fills. Effects work alike: give and appendInstance
 * both extend an item's chain, and storedInstances hands it out. Public fields set beforehand
 * steer failures, dialog answers and cancelling, while calls leave records for a test to inspect
 * afterwards.
 */
#include "support/SongFileFakes.h"

#include "core/TimedItem.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cstring>

// The returned pointer is really a FakeSongSample in disguise, so only of() and kind() may look
// through it. It stays valid as more samples are added, because push_back on a deque doesn't move
// existing elements.
Sample* FakeSongSamples::add(const std::string& name, std::vector<std::uint8_t> data, std::uint32_t kind) {
    samples.push_back({name, kind, std::move(data)});
    return reinterpret_cast<Sample*>(&samples.back());
}

std::uint32_t FakeSongSamples::kind(const Sample& sample) {
    return reinterpret_cast<const FakeSongSample&>(sample).kind;
}

std::uint32_t FakeSongSamples::storedSize(Sample& sample, bool embed, bool, const std::string&) {
    FakeSongSample& s = of(&sample);
    // The sample is identified by address, as two entries may have equal names and data.
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (&samples[i] == &s && i == failStoredSizeOf)
            return 0;
    // Must agree with what write() puts out: two u16 and one u32 make the 8, and a linked name has
    // its closing zero. "a.wav" linked without padding takes 8 + 5 + 1 = 14 bytes.
    return bodyPadding +
           (embed ? 8 + static_cast<std::uint32_t>(s.data.size()) : 8 + static_cast<std::uint32_t>(s.name.size()) + 1);
}

std::uint32_t FakeSongSamples::write(Sample& sample, std::span<std::uint8_t> dest, bool embed, bool compress,
                                     const std::string& folder) {
    const std::uint32_t size = storedSize(sample, embed, compress, folder);
    // Zero means failure here, so a size forced to 0 also makes the write fail before dest is
    // touched.
    if (size == 0 || dest.size() < size)
        return 0;
    FakeSongSample& s = of(&sample);
    ChunkWriter w(dest);
    w.u16(embed ? 1 : 0);
    w.u16(compress ? 1 : 0);
    if (embed) {
        w.u32(static_cast<std::uint32_t>(s.data.size()));
        w.bytes(s.data);
    } else {
        w.u32(static_cast<std::uint32_t>(s.name.size() + 1));
        w.terminatedText(s.name);
    }
    w.zeros(bodyPadding);
    // With writeShort only the reported count drops by one; the whole body is still in dest.
    return writeShort ? size - 1 : static_cast<std::uint32_t>(w.position());
}

Sample* FakeSongSamples::load(std::uint32_t kind, std::uint32_t storeId, ChunkReader& body, const std::string& folder,
                              SongFileReport& report) {
    // A loader that gives up says so, as the real ones do.
    Sample* sample = loadBody(kind, storeId, body, folder);
    if (sample == nullptr)
        report.alert(STR_ALERT_CAPTION, STR_ERROR_OPENING_FILE, {});
    return sample;
}

Sample* FakeSongSamples::loadBody(std::uint32_t kind, std::uint32_t storeId, ChunkReader& body, const std::string&) {
    // 256 is the one id that storeId() hands out.
    if (storeId != 256 || (kind != 3 && kind != 4))
        return nullptr;
    const std::uint16_t embed = body.u16();
    (void)body.u16();
    const std::uint32_t n = body.u32();
    // Checking the length against what remains comes before the allocation, so a damaged length
    // can't ask for a huge buffer.
    if (!body.ok() || n > body.remaining())
        return nullptr;
    if (embed != 0) {
        std::vector<std::uint8_t> data(n);
        if (!body.bytes(data))
            return nullptr;
        // An embedded body holds no name, so one is made from the list's size before adding:
        // "embedded0" in an empty list.
        return add("embedded" + std::to_string(samples.size()), std::move(data), kind);
    }
    std::string name;
    if (!body.terminatedText(n, name))
        return nullptr;
    return add(name, {}, kind);
}

Sample* FakeSongSamples::openLinked(const std::string& path) {
    // Recorded before the search, so failed attempts are listed too.
    linkedOpened.push_back(path);
    if (std::find(existingFiles.begin(), existingFiles.end(), path) == existingFiles.end())
        return nullptr;
    return add(path, {});
}

std::optional<std::string> FakeSongSamples::askForMissing(const std::string&) {
    // Counted even when no answer is queued, which acts as a dialog closed without a choice.
    ++dialogsShown;
    if (dialogAnswers.empty())
        return std::nullopt;
    std::string answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
}

Sample* FakeSongSamples::createFromData(const std::string& name, const StoredSampleFormat& format, std::uint32_t,
                                        std::uint32_t, ChunkReader& data) {
    if (format.channels == 0)
        return nullptr;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(data.remaining()));
    if (!data.bytes(bytes))
        return nullptr;
    return add(name, std::move(bytes), format.dataType == 32 ? 4 : 3);
}

void FakeSongEffects::give(const TimedItem& item, int slot, std::vector<std::uint32_t> values,
                           std::vector<std::vector<EnvelopePointRecord>> envelopes, bool active) {
    StoredEffectInstance s;
    s.registrySlot = slot;
    // at() throws on a slot outside the registry, so appendInstance checks the range first.
    s.name = registry.at(static_cast<std::size_t>(slot));
    s.values = std::move(values);
    s.envelopes = std::move(envelopes);
    s.active = active;
    chains[&item].push_back(std::move(s));
}

std::vector<StoredEffectInstance> FakeSongEffects::storedInstances(const TimedItem& item) {
    // find() rather than [] keeps a mere question from adding an empty chain.
    const auto it = chains.find(&item);
    return it == chains.end() ? std::vector<StoredEffectInstance>{} : it->second;
}

int FakeSongEffects::findEffect(const std::string& name) {
    const auto it = std::find(registry.begin(), registry.end(), name);
    return it == registry.end() ? -1 : static_cast<int>(it - registry.begin());
}

InstanceRestore FakeSongEffects::appendInstance(TimedItem& item, int effect, const InstanceRecord& record) {
    // Also catches the -1 that findEffect gives for an unknown name.
    if (effect < 0 || static_cast<std::size_t>(effect) >= registry.size())
        return InstanceRestore::notMade;
    give(item, effect, record.values, record.envelopes, record.enabled != 0);
    return InstanceRestore::whole;
}

void RecordingSongFileReport::alert(std::uint32_t captionId, std::uint32_t textId, std::string_view prefix) {
    alerts.push_back({captionId, textId, std::string(prefix)});
}

bool RecordingSongFileReport::progress(float fraction) {
    fractions.push_back(fraction);
    // The current call is already counted: with cancelAfter 2, the first two calls return false
    // and the third true. 0 cancels at once, a negative value never.
    return cancelAfter >= 0 && static_cast<int>(fractions.size()) > cancelAfter;
}

std::vector<std::uint32_t> RecordingSongFileReport::alertTexts() const {
    std::vector<std::uint32_t> texts;
    for (const Alert& a : alerts)
        texts.push_back(a.text);
    return texts;
}
