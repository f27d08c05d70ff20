// The box preview's source block by block (rendered directly, as its output
// thread would) and its transport: starting, the range functions, markers,
// the loop button and the paths of renderBox.
#include "BoxPreviewSupport.h"

#include "engine/BoxPreviewPlayer.h"
#include "engine/FrameTime.h"
#include "engine/RenderLock.h"

#include <mutex>
#include <vector>

namespace {

using previewtest::gainKnob;

// The left channel of the source's block.
std::vector<std::int32_t> leftChannel(const BoxPreviewSource& source)
{
    std::vector<std::int32_t> out(source.frames);
    const auto* d = static_cast<const std::int32_t*>(source.data);
    for (std::uint32_t i = 0; i < source.frames; ++i)
        out[i] = d[2 * i];
    return out;
}

void renderBlock(BoxPreviewSource& source, std::uint32_t frames)
{
    std::scoped_lock guard(RenderLock::instance());
    source.render(frames);
}

using BoxPreviewTest = BoxPreviewFixture;

TEST_F(BoxPreviewTest, PlayRefusesWhatCannotBePreviewed)
{
    // No current effect; an effect without an object.
    EXPECT_FALSE(playBoxPreview());
    pluginSystem().setCurrentEffect(gain);
    EXPECT_FALSE(playBoxPreview());
    // A tool whose range is empty right after start-up (both markers 0).
    open(tool);
    EXPECT_FALSE(playBoxPreview());
    ASSERT_NE(boxPreviewSource(), nullptr);
    EXPECT_EQ(boxPreviewSource()->markerSamples(0), 0);
    EXPECT_EQ(boxPreviewSource()->markerSamples(1), 0);
    // An inverted range counts as empty.
    previewtest::toolStart = 1.0;
    previewtest::toolEnd = 0.5;
    EXPECT_FALSE(playBoxPreview());
    EXPECT_FALSE(isBoxPreviewPlaying());
    // A tool that names neither a range nor an object.
    tool->previewRange = nullptr;
    EXPECT_FALSE(playBoxPreview());
    EXPECT_EQ(host.activations, 0);
}

TEST_F(BoxPreviewTest, ARealTimePreviewStartsASecondBeforeTheBox)
{
    open(gain);
    ASSERT_TRUE(playBoxPreview());
    EXPECT_EQ(host.activations, 1);
    BoxPreviewSource* source = boxPreviewSource();
    EXPECT_EQ(source->markerSamples(0), -44099);
    EXPECT_EQ(source->markerSamples(1), 88200);
    EXPECT_EQ(source->markerSamples(2), 0);
    EXPECT_DOUBLE_EQ(boxPreviewPosition(), framesToSeconds(-44099));
    EXPECT_TRUE(isBoxPreviewPlaying());
    EXPECT_TRUE(boxPreviewPlaying());
    // Pressed again while it plays: back to the range start.
    ASSERT_TRUE(playBoxPreview());
    EXPECT_EQ(source->position(), -44099);
    stopBoxPreview();
    EXPECT_FALSE(isBoxPreviewPlaying());
    EXPECT_EQ(host.stopped, 1);
}

TEST_F(BoxPreviewTest, MarkersKeepTheLow32BitsAndAnEmptyRangeKeepsThem)
{
    BoxPreviewSource source(1024);
    EXPECT_TRUE(source.setMarkerSamples(0, 0x100000005LL));
    EXPECT_TRUE(source.setMarkerSamples(1, -7));
    EXPECT_FALSE(source.setMarkerSamples(2, 9));
    EXPECT_EQ(source.markerSamples(0), 5);
    EXPECT_EQ(source.markerSamples(1), -7);
    // A range function that gives start = end leaves the markers alone.
    open(tool);
    previewtest::toolStart = 0.25;
    previewtest::toolEnd = 0.25;
    previewtest::toolEffects = 1;
    boxPreviewState().previewRangeFn.store(tool->previewRange);
    source.readRange();
    EXPECT_EQ(source.markerSamples(0), 5);
    EXPECT_EQ(source.markerSamples(1), -7);
    EXPECT_EQ(boxPreviewState().previewEffectsOn.load(), 1u);
}

TEST_F(BoxPreviewTest, TheKnobIsHeldWhereThePanelShowsItNotOnItsEnvelope)
{
    open(gain);
    gainKnob.value = 0.5f;
    instance->envelopes[0].value = 3.0f;
    BoxPreviewSource source(4096);
    boxPreviewState().previewRangeFn.store(realTimePreviewRange);
    source.readRange();
    source.seek(1000);
    renderBlock(source, 100);
    const std::vector<std::int32_t> left = leftChannel(source);
    ASSERT_EQ(left.size(), 100u);
    for (std::int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(left[std::size_t(i)], static_cast<std::int32_t>(float(1000 + i + 1) * 0.5f)) << i;
    EXPECT_EQ(source.position(), 1100);
    // A turn is heard from the next block on.
    gainKnob.value = 2.0f;
    renderBlock(source, 10);
    EXPECT_EQ(leftChannel(source)[0], 2 * 1101);
}

TEST_F(BoxPreviewTest, BlocksWithNothingToPlayAreSilent)
{
    BoxPreviewSource source(512);
    boxPreviewState().previewRangeFn.store(realTimePreviewRange);
    open(gain);
    source.readRange();
    source.seek(0);
    // The object goes: the block is silent and the position stays.
    gain->object = nullptr;
    renderBlock(source, 256);
    EXPECT_EQ(source.frames, 256u);
    for (std::int32_t v : leftChannel(source))
        ASSERT_EQ(v, 0);
    EXPECT_EQ(source.position(), 0);
    // No current effect at all.
    pluginSystem().setCurrentEffect(nullptr);
    renderBlock(source, 256);
    EXPECT_EQ(source.position(), 0);
    // A real-time effect without its instance in the object's chain, and one
    // whose instance is off: silence, the position moves on.
    open(gain);
    (void)setEffectInstanceActive(instance, false);
    renderBlock(source, 256);
    for (std::int32_t v : leftChannel(source))
        ASSERT_EQ(v, 0);
    EXPECT_EQ(source.position(), 256);
    ASSERT_TRUE(removeEffectInstance(&box.effectChain, instance));
    instance = nullptr;
    renderBlock(source, 256);
    for (std::int32_t v : leftChannel(source))
        ASSERT_EQ(v, 0);
    EXPECT_EQ(source.position(), 512);
    // Asking for more than the block holds renders what it holds.
    renderBlock(source, 100000);
    EXPECT_EQ(source.frames, 512u);
}

TEST_F(BoxPreviewTest, ToolRangesReadTheSampleOrTheObjectRawOrThroughTheChain)
{
    // The box plays the sample from 0.5 s at double speed: object frame p
    // is sample frame 22050 + 2p.
    box.offset = 0.5;
    box.speed = 1.0;
    open(tool);
    BoxPreviewSource source(256);
    boxPreviewState().previewRangeFn.store(tool->previewRange);
    previewtest::toolStart = 0.0;
    previewtest::toolEnd = 1.0;
    instance->envelopes[0].value = 3.0f;  // the chain runs envelopes: x3
    struct Case {
        const char* what;
        std::uint32_t rulerOnSample;
        std::uint32_t effects;
        std::int32_t expectedAt10;
    };
    const std::vector<Case> cases = {
        {"object axis, raw", 0, 0, (22050 + 20) % 2000 + 1},
        {"object axis, chain", 0, 1, 3 * ((22050 + 20) % 2000 + 1)},
        {"sample axis, raw", 1, 0, 10 % 2000 + 1},
        {"sample axis, chain", 1, 1, 3 * (10 % 2000 + 1)},
    };
    for (const Case& c : cases) {
        tool->rulerOnSample = c.rulerOnSample;
        previewtest::toolEffects = c.effects;
        source.seek(0);
        renderBlock(source, 64);
        EXPECT_EQ(leftChannel(source)[10], c.expectedAt10) << c.what;
    }
}

TEST_F(BoxPreviewTest, EqualMarkersWithLoopStaySilentAndPutThePositionBack)
{
    open(tool);
    BoxPreviewSource source(512);
    boxPreviewState().previewRangeFn.store(tool->previewRange);
    ASSERT_TRUE(source.setMarkerSamples(0, 300));
    ASSERT_TRUE(source.setMarkerSamples(1, 300));
    source.setLoop(true);
    source.seek(5000);
    renderBlock(source, 512);
    for (std::int32_t v : leftChannel(source))
        ASSERT_EQ(v, 0);
    EXPECT_EQ(source.position(), 300);
    EXPECT_EQ(host.posts.load(), 0);
    // Without loop the end posts mStop, block after block.
    source.setLoop(false);
    renderBlock(source, 512);
    renderBlock(source, 512);
    EXPECT_EQ(host.posts.load(), 2);
}

TEST_F(BoxPreviewTest, TheLoopButtonFollowsTheEffectKind)
{
    EXPECT_FALSE(toggleBoxPreviewLoop());  // no current effect
    // A real-time effect with knobs toggles the panel's flag, not the source's loop.
    open(gain);
    EXPECT_TRUE(toggleBoxPreviewLoop());
    EXPECT_TRUE(host.loopFlag);
    EXPECT_EQ(host.repaints, 1);
    EXPECT_FALSE(toggleBoxPreviewLoop());
    EXPECT_FALSE(host.loopFlag);
    EXPECT_TRUE(boxPreviewSource() == nullptr || !boxPreviewSource()->isLoop());
    gain->loopPreview = 0;
    EXPECT_FALSE(toggleBoxPreviewLoop());
    // A tool with transportAlways toggles the source's loop.
    open(tool);
    EXPECT_TRUE(toggleBoxPreviewLoop());
    ASSERT_NE(boxPreviewSource(), nullptr);
    EXPECT_TRUE(boxPreviewSource()->isLoop());
    EXPECT_FALSE(toggleBoxPreviewLoop());
    tool->transportAlways = 0;
    EXPECT_FALSE(toggleBoxPreviewLoop());
}

TEST_F(BoxPreviewTest, TheCursorMovesAcrossTheEnvelopePanel)
{
    open(gain);
    ASSERT_TRUE(playBoxPreview());
    TimelineView& ruler = pluginSystem().ruler();
    ruler.setPixelRange(100, 447);
    ASSERT_TRUE(ruler.setLimits(0.0, 2.0));
    ASSERT_TRUE(ruler.setVisibleRange(0.0, 2.0));
    BoxPreviewPlayer* player = boxPreviewPlayer();
    ASSERT_NE(player, nullptr);
    // During the silent lead-in nothing is drawn.
    player->moveCursor(-0.5);
    EXPECT_TRUE(host.columns.empty());
    EXPECT_DOUBLE_EQ(boxPreviewPosition(), -0.5);
    player->moveCursor(1.0);
    ASSERT_EQ(host.columns.size(), 1u);
    const std::int32_t x = host.columns[0];
    EXPECT_EQ(x, ruler.timeToPixel(1.0));
    EXPECT_EQ(boxPreviewCursorColumn(), x);
    // The panel drew it; the next move erases it first.
    setBoxPreviewDrawnCursorColumn(x);
    player->moveCursor(1.5);
    ASSERT_EQ(host.columns.size(), 3u);
    EXPECT_EQ(host.columns[1], x);
    EXPECT_EQ(host.columns[2], ruler.timeToPixel(1.5));
    stopBoxPreview();
}

TEST_F(BoxPreviewTest, TheMixBufferLengthReachesThePlayerAndItsBlock)
{
    // As set up: a block of 8820 frames, the player on the output's default chunk.
    BoxPreviewPlayer* player = boxPreviewPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(boxPreviewSource(), nullptr);
    EXPECT_EQ(boxPreviewSource()->capacity(), 8820u);
    EXPECT_EQ(player->bufferFrames(), 4410u);
    EXPECT_EQ(player->audioSource(), boxPreviewSource());
    setBoxPreviewBufferFrames(12000);
    EXPECT_EQ(player->bufferFrames(), 12000u);
    EXPECT_EQ(boxPreviewSource()->capacity(), 12000u);
    open(tool);
    previewtest::toolEnd = 1.0;
    ASSERT_TRUE(playBoxPreview());
    EXPECT_EQ(boxPreviewPlayer(), player) << "the one player plays every preview";
    // A playing preview is reopened with the new length and plays on.
    setBoxPreviewBufferFrames(6000);
    EXPECT_EQ(player->bufferFrames(), 6000u);
    EXPECT_EQ(boxPreviewSource()->capacity(), 6000u);
    EXPECT_TRUE(isBoxPreviewPlaying());
    stopBoxPreview();
}

TEST_F(BoxPreviewTest, WithoutTheSourceAndPlayerNothingStarts)
{
    deleteBoxPreview();
    open(tool);
    previewtest::toolEnd = 1.0;
    EXPECT_FALSE(playBoxPreview());
    EXPECT_FALSE(toggleBoxPreviewLoop());
    EXPECT_FALSE(isBoxPreviewPlaying());
    EXPECT_EQ(boxPreviewSource(), nullptr);
    EXPECT_EQ(boxPreviewPlayer(), nullptr);
}

}  // namespace
