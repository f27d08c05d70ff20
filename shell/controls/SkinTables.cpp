/*
 * Works out where a state picture lies in the skin image and finds table rows by id. The control
 * overload passes a row's fields and the fixed image width to the general calculation. The
 * searches return pointers into constant tables, which callers must not free.
 */
#include "shell/controls/SkinTables.h"

SkinPoint skinFramePosition(std::int32_t layout, std::int32_t sourceX, std::int32_t sourceY,
                            std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t imageWidth,
                            std::int32_t picture) {
    // 64-bit steps: plug-in records may carry any values.
    const std::int64_t sx = sourceX;
    const std::int64_t sy = sourceY;
    const std::int64_t fw = frameWidth;
    const std::int64_t fh = frameHeight;
    const std::int64_t index = static_cast<std::int64_t>(picture) - 1;
    if (layout == SKIN_LAYOUT_VERTICAL) {
        return {sourceX, static_cast<std::int32_t>(sy + fh * index)};
    }
    if (layout != SKIN_LAYOUT_ROWS || fw <= 0 || imageWidth <= 0) {
        return {sourceX, sourceY};
    }
    const std::int64_t width = imageWidth;
    const std::int64_t start = sx + index * fw;
    // For the Volume strip (x 0, y 600, frames 66 x 66), picture 12 starts at 726 and stays in the
    // first row. Picture 13 starts at 792, crosses 800 and goes to (0, 666); picture 14 starts at
    // 858, leaves x = 58 and rounds down to the same place.
    const std::int64_t rows = (start + fw) / width;
    if (rows == 0) {
        return {static_cast<std::int32_t>(start), sourceY};
    }
    std::int64_t x = start % width;
    const std::int64_t y = sy + fh * rows;
    if (x + fw >= width) {
        x = 0;
    } else if (sx == 0) {
        x -= x % fw;
    } else {
        // A strip that starts further right rounds up instead: x = 48 with 53-wide frames becomes
        // 53.
        x = x - x % fw + fw;
    }
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

SkinPoint skinFramePosition(const SkinControlDesc& control, std::int32_t picture) {
    return skinFramePosition(control.layout, control.sourceX, control.sourceY, control.frameWidth,
                             control.frameHeight, SKIN_IMAGE_WIDTH, picture);
}

const SkinAreaDesc* findSkinAreaDesc(std::int32_t id) {
    for (const SkinAreaDesc& area : SKIN_AREA_TABLE) {
        if (area.id == id) {
            return &area;
        }
    }
    return nullptr;
}

const SkinControlDesc* findSkinControlDesc(std::int32_t id) {
    for (const SkinControlDesc& control : SKIN_CONTROL_TABLE) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}
