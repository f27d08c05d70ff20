#pragma once

// What the song file writer and reader tell the user while they work, given
// to them by their caller: message boxes with string-table texts (the window
// shows them; tests record them), the status line and the progress box.
// Called on the song load or save thread; the implementation takes the UI
// lock itself where it needs it. The caller owns the object.

#include <cstdint>
#include <string_view>

// The status id of no text (no string has it).
inline constexpr std::uint32_t SONG_STATUS_NONE = 0;

class SongFileReport {
public:
    virtual ~SongFileReport() = default;
    // A message box: caption and text by string id; `prefix` goes in front of
    // the text (an effect's name before " plugin not available").
    virtual void alert(std::uint32_t captionId, std::uint32_t textId, std::string_view prefix) = 0;
    // A status text by string id ("Loading..", "Loaded successfully" ...),
    // with `prefix` in front as for alerts; SONG_STATUS_NONE takes the text
    // away.
    virtual void status(std::uint32_t textId, std::string_view prefix) = 0;
    // Something the file holds that the song read from it lacks (frames a
    // sample record's header counts but its data does not hold): the reader
    // keeps the song, shows the first loss's text on the status instead of
    // "Loaded successfully" and keeps no file name. Nothing by default.
    virtual void lost(std::uint32_t textId, std::string_view prefix) {
        (void)textId;
        (void)prefix;
    }
    // Progress from 0 to 1; true when the user pressed Cancel.
    [[nodiscard]] virtual bool progress(float fraction) = 0;
    // Shows the progress box with its title (and a Cancel button when asked)
    // and takes it away again; nothing by default.
    virtual void showProgress(std::string_view title, bool withCancel) {
        (void)title;
        (void)withCancel;
    }
    virtual void hideProgress() {}
};

// Reports nothing and never cancels.
class SilentSongFileReport final : public SongFileReport {
public:
    void alert(std::uint32_t, std::uint32_t, std::string_view) override {}
    void status(std::uint32_t, std::string_view) override {}
    [[nodiscard]] bool progress(float) override { return false; }
};
