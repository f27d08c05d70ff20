#pragma once

// Stand-ins for the sample layer, the effect host and the window in tests of
// the song file writer and reader. Samples are opaque FakeSongSample objects
// passed as Sample pointers (the song file code never looks inside them);
// effects are names in a fake registry; alerts and status texts are recorded.

#include "core/SongEffectData.h"
#include "core/SongFileReport.h"
#include "core/SongSampleData.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct FakeSongSample {
    std::string name;
    std::uint32_t kind = 3;
    std::vector<std::uint8_t> data;   // embedded form
};

// Bodies: u16 embed, u16 compress, then linked: u32 n + name and zero;
// embedded: u32 size + data.
class FakeSongSamples final : public SongSampleData {
public:
    Sample* add(const std::string& name, std::vector<std::uint8_t> data, std::uint32_t kind = 3);
    static FakeSongSample& of(Sample* s) { return *reinterpret_cast<FakeSongSample*>(s); }

    std::uint32_t kind(const Sample& sample) override;
    std::uint32_t storeId(const Sample&) override { return 256; }
    std::uint32_t storedSize(Sample& sample, bool embed, bool compress, const std::string& songFolder) override;
    std::uint32_t write(Sample& sample, std::span<std::uint8_t> dest, bool embed, bool compress,
                        const std::string& songFolder) override;
    Sample* load(std::uint32_t kind, std::uint32_t storeId, ChunkReader& body, const std::string& songFolder,
                 SongFileReport& report) override;
    Sample* openLinked(const std::string& path) override;
    std::optional<std::string> askForMissing(const std::string& storedPath) override;
    Sample* createFromData(const std::string& name, const StoredSampleFormat& format, std::uint32_t firstSoundFrame,
                           std::uint32_t alignFlag, ChunkReader& data) override;

    Sample* loadBody(std::uint32_t kind, std::uint32_t storeId, ChunkReader& body, const std::string& songFolder);

    std::deque<FakeSongSample> samples;
    std::vector<std::string> linkedOpened;     // paths asked of openLinked
    std::vector<std::string> existingFiles;    // paths openLinked finds
    std::deque<std::string> dialogAnswers;     // what askForMissing returns, in turn
    int dialogsShown = 0;
    std::uint32_t failStoredSizeOf = 0xFFFFFFFF;   // index whose stored size is 0
    bool writeShort = false;                      // bodies come out one byte short
    std::uint32_t bodyPadding = 0;                // bytes after each body that its loader leaves unread
};

class FakeSongEffects final : public SongEffectData {
public:
    // Registers names in slot order.
    explicit FakeSongEffects(std::vector<std::string> registry = {}) : registry(std::move(registry)) {}
    void give(const TimedItem& item, int slot, std::vector<std::uint32_t> values,
              std::vector<std::vector<EnvelopePointRecord>> envelopes, bool active = true);

    std::vector<StoredEffectInstance> storedInstances(const TimedItem& item) override;
    int findEffect(const std::string& name) override;
    InstanceRestore appendInstance(TimedItem& item, int effect, const InstanceRecord& record) override;

    std::vector<std::string> registry;
    std::map<const TimedItem*, std::vector<StoredEffectInstance>> chains;
};

class RecordingSongFileReport final : public SongFileReport {
public:
    struct Alert {
        std::uint32_t caption;
        std::uint32_t text;
        std::string prefix;
    };
    void alert(std::uint32_t captionId, std::uint32_t textId, std::string_view prefix) override;
    void status(std::uint32_t textId, std::string_view prefix) override
    {
        statuses.push_back(textId);
        statusPrefixes.emplace_back(prefix);
    }
    bool progress(float fraction) override;
    void showProgress(std::string_view title, bool withCancel) override {
        shown.emplace_back(title);
        cancelButton = withCancel;
    }
    void hideProgress() override { ++hidden; }

    [[nodiscard]] std::vector<std::uint32_t> alertTexts() const;

    std::vector<std::string> shown;
    bool cancelButton = false;
    int hidden = 0;

    std::vector<Alert> alerts;
    std::vector<std::uint32_t> statuses;
    std::vector<std::string> statusPrefixes;   // the name in front of each status
    std::vector<float> fractions;
    int cancelAfter = -1;   // progress reports Cancel from this call on
};
