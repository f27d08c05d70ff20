#pragma once
// The song-editing world of SongEditFixture with an effect current on a box
// or track: a probe effect record (or a tool's record) filled with the effect
// host services, sound files made by sox and opened into the pool, and sox's
// own reading of them.

#include "SongEditFixture.h"

#include "core/SampleBox.h"
#include "shell/hosts/EffectHostServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace effecthosttest {

class EffectHostFixture : public songedit::SongEditFixture {
protected:
    void SetUp() override
    {
        SongEditFixture::SetUp();
        fillEffectHostServices(probe);
    }
    void TearDown() override
    {
        pluginSystem().setCurrentEffect(nullptr);
        SongEditFixture::TearDown();
    }

    // A sound file made by sox from `effects` ("2 sine 440 gain -6" and the
    // like) at `rate` Hz, 16 bits, `channels` channels.
    std::string sox(const std::string& name, const std::string& synth, int channels = 1, int rate = 44100)
    {
        const std::string path = (folder / name).string();
        const std::string command = "sox -D -n -r " + std::to_string(rate) + " -b 16 -c " + std::to_string(channels) + " '" + path +
                                    "' synth " + synth + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "sox is needed";
        return path;
    }
    // The file's samples as sox reads them (16-bit interleaved).
    std::vector<std::int16_t> soxRead(const std::string& path)
    {
        const std::string raw = path + ".raw";
        const std::string command = "sox '" + path + "' -t raw -e signed-integer -b 16 '" + raw + "' 2>/dev/null";
        std::vector<std::int16_t> out;
        if (std::system(command.c_str()) != 0)
            return out;
        std::ifstream file(raw, std::ios::binary);
        unsigned char b[2];
        while (file.read(reinterpret_cast<char*>(b), 2))
            out.push_back(std::int16_t(std::uint16_t(b[0] | (b[1] << 8))));
        return out;
    }
    Sample* open(const std::string& path)
    {
        std::int32_t error = 0;
        Sample* sample = pool.openSample(path, true, &error, false);
        EXPECT_NE(sample, nullptr) << path << " error " << error;
        return sample;
    }
    // Makes `record` current, bound to `object`, as the panel does.
    static void bind(EffectRecord& record, TimedItem* object)
    {
        pluginSystem().setCurrentEffect(&record);
        record.object = object;
        pluginSystem().fillEffectHostFields(record);
    }

    EffectRecord probe{};
};

// A tool of the effect panel (its record made by `Init`) with the services
// filled, as the plug-in system registers it.
template <std::int32_t (*Init)(EffectRecord*)>
class EffectToolFixture : public EffectHostFixture {
protected:
    void SetUp() override
    {
        EffectHostFixture::SetUp();
        pluginSystem().fillEffectHostFields(tool);
        ASSERT_EQ(Init(&tool), 1);
    }
    void TearDown() override
    {
        pluginSystem().setCurrentEffect(nullptr);
        tool.destroy();
        EffectHostFixture::TearDown();
    }
    // The tool's control i in list order, null past the end.
    ControlRecord* control(int i)
    {
        ControlRecord* c = tool.controls;
        for (int k = 0; c != nullptr && k < i; ++k)
            c = c->next;
        return c;
    }

    EffectRecord tool{};
    Sample* sample = nullptr;
};

}  // namespace effecthosttest
