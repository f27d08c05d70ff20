#pragma once
// The mouse of the major plug-in's own areas: the track area (2), the
// overview (6) and the ruler (3) hand their events to the current major
// plug-in's mouse operations, with the mouse tracker's key flags for the
// track area. Nothing goes while a song file thread runs (it may be
// replacing the song the plug-in edits).
//
// Threads: UI thread, under the UI lock (from SkinUi::onAreaMouse).

#include <cstdint>

// True when the area is one of the three (the event was passed on, or
// dropped while a song file thread runs).
[[nodiscard]] bool passAreaMouseToMajor(std::int32_t areaId, std::int32_t event, std::int32_t x, std::int32_t y);
