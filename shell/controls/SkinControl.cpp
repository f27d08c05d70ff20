#include "shell/controls/SkinControl.h"

#include "shell/controls/SkinImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void SkinControl::setup(const SkinControlDesc& desc)
{
    type = desc.type;
    id = desc.id;
    left = desc.x;
    top = desc.y;
    width = desc.width;
    height = desc.height;
    right = desc.x + desc.width;
    bottom = desc.y + desc.height;
    group = desc.group;
    initialFrame = desc.initialFrame;
    frames = desc.frames;
    sourceX = desc.sourceX;
    sourceY = desc.sourceY;
    frameWidth = desc.frameWidth;
    frameHeight = desc.frameHeight;
    states = desc.states;
    layout = desc.layout;
    std::memcpy(name, desc.name, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    currentFrame = desc.initialFrame;
    previousLeft = left;
    previousTop = top;
    previousRight = right;
    previousBottom = bottom;
    minimumX = maximumX = desc.x;
    minimumY = maximumY = desc.y;
}

SkinPoint SkinControl::frameSource(std::int32_t picture) const
{
    return skinFramePosition(layout, sourceX, sourceY, frameWidth, frameHeight, SKIN_IMAGE_WIDTH, picture);
}

bool SkinControl::hitTest(const SkinImage& skin, std::int32_t x, std::int32_t y) const
{
    if (!controlRectContains(*this, x, y))
        return false;
    // Stretched or custom-drawn controls are hit on their whole rectangle.
    if (!drawnAtPictureSize())
        return true;
    const SkinPoint source = frameSource(currentFrame + 1);
    // maskAt clips: positions a plug-in record puts outside the image are transparent.
    return skin.maskAt(source.x + x - left, source.y + y - top) > SKIN_HIT_ALPHA;
}

double SkinControl::knobFraction() const
{
    const double span = 8.0 * frames - 8.0 * initialFrame;
    if (span == 0.0)
        return 0.0;  // a plug-in knob whose frame count equals its first frame
    return (state - 8.0 * initialFrame) / span;
}

double SkinControl::knobValue(double minimum, double maximum) const
{
    return knobFraction() * (maximum - minimum) + minimum;
}

std::int32_t SkinControl::setKnobValue(double minimum, double maximum, double value)
{
    const double low = 8.0 * initialFrame;
    const double high = 8.0 * frames;
    double position = (value - minimum) / (maximum - minimum) * (high - low) + low;
    // A plug-in may pass an empty range or a value beyond it: the picture
    // stays in the knob's own strip (and the conversion defined).
    if (std::isnan(position))
        position = low;
    position = std::clamp(position, std::min(low, high), std::max(low, high));
    state = static_cast<std::int32_t>(position);
    currentFrame = state / 8;
    return currentFrame;
}
