#pragma once
// The two scroll bars of the song view, both range sliders: the time bar
// (area 70, horizontal, 0 to 1) and the track bar (area 71, vertical, 0 to
// the track count, at least four tracks between its thumbs). Their changes
// go to the current major plug-in's scroll operation, which moves its view.
//
// Threads: UI thread under the UI lock. Ownership: the slider list owns the
// bars; removeSongScrollBars frees them.

class Song;
struct Slider;
class TimelineView;

// Makes both bars (again: existing ones on the two areas go first).
void createSongScrollBars();
void removeSongScrollBars();
// The time bar shows the song's view, the track bar its visible tracks;
// both are redrawn. Bars that do not exist are left alone.
void updateSongScrollBars(const Song& song);
// Places the two handles of a range slider so that they show the view's
// visible range inside its limits.
void setScrollRange(Slider* slider, const TimelineView* view);
// The same for a view at hand.
void setScrollRange(Slider* slider, const TimelineView& view);
