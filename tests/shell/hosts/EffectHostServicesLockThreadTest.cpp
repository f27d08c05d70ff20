// lockUi from a render callback: the rendering thread holds the render lock,
// and the UI thread takes the UI lock before the render lock, so the UI lock
// is refused there (and its unlockUi releases nothing).
#include "shell/EffectHostFixture.h"

#include "engine/RampSample.h"
#include "engine/RenderLock.h"
#include "engine/SongRenderer.h"
#include "engine/plugins/EffectInstance.h"
#include "shell/controls/SkinUi.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using effecthosttest::EffectHostFixture;

EffectRecord* lockingEffect = nullptr;
std::atomic<int> processCalls{0};

// A real-time effect that asks for the UI lock inside `process`.
void lockingProcess(ProcessBlock* block)
{
    lockingEffect->lockUi();
    ++processCalls;
    lockingEffect->unlockUi();
    if (block->in != block->out)
        std::memcpy(block->out, block->in, std::size_t(block->frames) * std::size_t(block->bytesPerFrame));
}

class EffectHostLock : public EffectHostFixture {
protected:
    void SetUp() override
    {
        EffectHostFixture::SetUp();
        skin = std::make_unique<SkinUi>();
        setSkinUi(skin.get());
    }
    void TearDown() override
    {
        setSkinUi(nullptr);
        skin.reset();
        EffectHostFixture::TearDown();
    }
    std::unique_ptr<SkinUi> skin;
};

TEST_F(EffectHostLock, OutsideRenderingTheUiLockIsTaken)
{
    probe.lockUi();
    EXPECT_EQ(skin->lock.heldLevels(), 1u);
    probe.lockUi();
    EXPECT_EQ(skin->lock.heldLevels(), 2u);
    probe.unlockUi();
    probe.unlockUi();
    EXPECT_EQ(skin->lock.heldLevels(), 0u);
}

TEST_F(EffectHostLock, UnderTheRenderLockItIsRefusedAndItsReleaseIsEmpty)
{
    probe.lockUi();  // one level taken before rendering
    {
        std::scoped_lock render(RenderLock::instance());
        probe.lockUi();
        EXPECT_EQ(skin->lock.heldLevels(), 1u);
        probe.unlockUi();
        EXPECT_EQ(skin->lock.heldLevels(), 1u) << "the refused level releases nothing";
    }
    probe.unlockUi();
    EXPECT_EQ(skin->lock.heldLevels(), 0u);
    EXPECT_FALSE(RenderLock::heldByThisThread());
}

TEST_F(EffectHostLock, ARenderThreadNeverWaitsForTheUiLock)
{
    EffectRecord effect{};
    std::strncpy(effect.name, "Locking", PLUGIN_NAME_LENGTH - 1);
    effect.realTime = 1;
    effect.process = lockingProcess;
    fillEffectHostServices(effect);
    lockingEffect = &effect;
    processCalls = 0;

    RampSample sample(44100, 44100, 2);
    sample.logReads = false;
    SampleBox* box = put(song, 0, 0.0, 1.0, true, &sample);
    EffectInstance* instance = createEffectInstance(&effect, &box->effectChain);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(setEffectInstanceActive(instance, true));

    // The UI thread holds its lock while a block renders elsewhere, as it
    // does when it waits for a player to stop.
    std::unique_lock ui(skin->lock);
    auto rendered = std::async(std::launch::async, [&] {
        SongRenderer renderer(1024, &song);
        for (int i = 0; i < 4; ++i)
            renderer.renderBox(box, i * 1024, (i + 1) * 1024, AUDIO_BLOCK_PLAYBACK, nullptr);
    });
    const bool finished = rendered.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    ui.unlock();
    rendered.wait();
    EXPECT_TRUE(finished) << "the render thread waited for the UI lock";
    EXPECT_EQ(processCalls.load(), 4);

    destroyEffectList(&box->effectChain);
    lockingEffect = nullptr;
}

}  // namespace
