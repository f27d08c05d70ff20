#pragma once
// The pieces of a seeded run of random input against the program's window:
// what one event is and how it is described in a failure report, the maker
// of events (moves, clicks, double clicks, drags, wheel, every key the
// program knows, typed text, drops of good and bad files), the answerers of
// message boxes and file dialogs (at random, never leaving the run's own
// folder; a share of them left to the real box, with the answer it is to be
// given by a key or a click), and a trace sink that keeps only the last steps.
//
// Threads: the maker on the driver thread; the answerers on the UI thread
// (or a song file thread); the trace sink on any thread.
#include "platform/window/FileDialog.h"
#include "platform/window/Region.h"
#include "platform/window/WindowLayer.h"
#include "shell/commands/ShellTrace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

struct InputEvent {
    enum class Kind : std::uint8_t { move, button, wheel, key, text, drop };
    Kind kind = Kind::move;
    ui::Point at;
    std::int32_t button = 1;  // 1 left, 2 middle, 3 right
    bool down = false;
    std::int32_t clicks = 1;
    std::int32_t notches = 0;
    std::uint32_t key = 0;
    bool repeat = false;
    bool ctrl = false;
    bool shift = false;
    std::string text;
    std::vector<std::string> files;
    // Aimed at a control (1), an area (2) or the free zone of a sample
    // tray row (3) picked by aimPick, found when the event is pushed; at
    // stays the place when none is there.
    std::int32_t aim = 0;
    std::uint32_t aimPick = 0;

    [[nodiscard]] std::string describe() const
    {
        const std::string where = "(" + std::to_string(at.x) + "," + std::to_string(at.y) + ")" +
                                  (aim == 1   ? " at a control"
                                   : aim == 2 ? " in an area"
                                   : aim == 3 ? " on a tray row's free zone"
                                              : "");
        switch (kind) {
        case Kind::move: return "move " + where;
        case Kind::button:
            return std::string(down ? "press " : "release ") + std::to_string(button) + " x" +
                   std::to_string(clicks) + " " + where;
        case Kind::wheel: return "wheel " + std::to_string(notches);
        case Kind::key:
            return std::string("key ") + std::to_string(key) + (down ? " down" : " up") + (repeat ? " repeat" : "") +
                   (ctrl ? " ctrl" : "") + (shift ? " shift" : "");
        case Kind::text: return "text \"" + text + "\"";
        case Kind::drop: {
            std::string out = "drop " + where;
            for (const std::string& f : files)
                out += " " + f.substr(f.find_last_of('/') + 1);
            return out;
        }
        }
        return "?";
    }
};

// Virtual keys the program or its dialogs answer, and a few it does not.
inline const std::vector<std::uint32_t>& randomInputKeys()
{
    static const std::vector<std::uint32_t> keys = [] {
        std::vector<std::uint32_t> k = {8, 9, 13, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46};
        for (std::uint32_t c = '0'; c <= '9'; ++c)
            k.push_back(c);
        for (std::uint32_t c = 'A'; c <= 'Z'; ++c)
            k.push_back(c);
        for (std::uint32_t c = 96; c <= 105; ++c)  // numeric pad: stop and the cue points
            k.push_back(c);
        for (std::uint32_t c = 112; c <= 123; ++c)  // function keys
            k.push_back(c);
        return k;
    }();
    return keys;
}

// Seeded: the same seed and files give the same events. With `songs`,
// song saves (Ctrl+S, Ctrl+Shift+S), drops of those songs and clicks on the
// tray rows' free zones come in between, from a stream of their own, so
// that the song file threads run while the other events go on.
class RandomInputMaker {
public:
    RandomInputMaker(std::uint64_t seed, std::vector<std::string> files, std::vector<std::string> songs = {})
        : rng(seed), songRng(seed ^ 0x5A0E5u), heldKeyRng(seed ^ 0x4E1Du), files(std::move(files)),
          songs(std::move(songs))
    {
    }

    [[nodiscard]] InputEvent next()
    {
        InputEvent e;
        if (!queued.empty()) {
            e = queued.front();
            queued.pop_front();
            return e;
        }
        if (held != 0) {
            // Now and then, with the button held, a shortcut that opens a box
            // or a file dialog (save, save as, new, open); the drag goes on after it.
            if (!songs.empty() && std::uniform_int_distribution<int>(0, 999)(heldKeyRng) < 20) {
                static constexpr std::uint32_t letters[] = {'S', 'S', 'N', 'O'};
                const std::size_t which = std::size_t(heldKeyRng() % std::size(letters));
                queueShortcut(letters[which], which == 1);
                return next();
            }
            // A drag: moves with the button held, then the release.
            if (dragMoves > 0) {
                --dragMoves;
                e.kind = InputEvent::Kind::move;
                e.at = near(last, 60);
            } else {
                e.kind = InputEvent::Kind::button;
                e.button = held;
                e.at = near(last, 4);
                e.clicks = heldClicks;
                held = 0;
            }
            last = e.at;
            return e;
        }
        if (modifier != 0 && --modifierEvents <= 0) {
            // The held Shift or Ctrl goes up again.
            e.kind = InputEvent::Kind::key;
            e.key = modifier;
            modifier = 0;
            return e;
        }
        if (pendingUp != 0) {
            e.kind = InputEvent::Kind::key;
            e.key = pendingUp;
            e.ctrl = pendingCtrl;
            e.shift = pendingShift;
            pendingUp = 0;
            return e;
        }
        if (!songs.empty()) {
            const int extra = std::uniform_int_distribution<int>(0, 999)(songRng);
            if (extra < 8) {
                // A song saved: its thread runs while the next events come.
                queueShortcut('S', extra < 3);
                afterSave = 400;
                return next();
            }
            if (extra < 12) {
                e.kind = InputEvent::Kind::drop;
                e.at = anywhere();
                e.files.push_back(songs[std::size_t(songRng() % songs.size())]);
                last = e.at;
                return e;
            }
            // Clicks on a tray row's free zone (which frees its sample when
            // nothing uses it) come mostly in the events after a save.
            if (afterSave > 0)
                --afterSave;
            if (extra < (afterSave > 0 ? 62 : 14)) {
                e.kind = InputEvent::Kind::button;
                e.down = true;
                e.aim = 3;
                e.aimPick = std::uint32_t(songRng());
                e.at = last;
                held = 1;
                heldClicks = 1;
                dragMoves = 0;
                return e;
            }
        }
        const int roll = pick(0, 99);
        if (roll < 34) {
            e.kind = InputEvent::Kind::move;
            e.at = chance(50) ? anywhere() : near(last, 30);
            if (chance(20)) {
                e.aim = 1;
                e.aimPick = std::uint32_t(rng());
            }
        } else if (roll < 62) {
            // A press; the next events release it at once, after a drag, or as a double click.
            e.kind = InputEvent::Kind::button;
            e.down = true;
            e.button = chance(70) ? 1 : (chance(70) ? 3 : 2);
            e.at = chance(25) ? near(last, 3) : anywhere();
            if (e.at.x != last.x && chance(60)) {
                e.aim = chance(65) ? 1 : 2;
                e.aimPick = std::uint32_t(rng());
            }
            e.clicks = chance(12) ? 2 : 1;
            held = e.button;
            heldClicks = e.clicks;
            dragMoves = chance(55) ? 0 : pick(1, 10);
        } else if (roll < 68) {
            e.kind = InputEvent::Kind::wheel;
            e.notches = pick(-3, 3);
        } else if (roll < 70 && modifier == 0) {
            // Shift or Ctrl held over the next events (clicks and drags with it).
            e.kind = InputEvent::Kind::key;
            e.down = true;
            e.key = chance(50) ? 16u : 17u;
            modifier = e.key;
            modifierEvents = pick(1, 12);
        } else if (roll < 95) {
            e.kind = InputEvent::Kind::key;
            e.down = true;
            const auto& keys = randomInputKeys();
            e.key = keys[std::size_t(pick(0, int(keys.size()) - 1))];
            e.ctrl = chance(25);
            e.shift = chance(15);
            e.repeat = chance(5);
            pendingUp = e.key;
            pendingCtrl = e.ctrl;
            pendingShift = e.shift;
        } else if (roll < 98) {
            e.kind = InputEvent::Kind::text;
            static const char* const texts[] = {"1", "120", "-5", "abc", "999999", "0.5", "x", "", "%s%n"};
            e.text = texts[pick(0, int(std::size(texts)) - 1)];
        } else {
            e.kind = InputEvent::Kind::drop;
            e.at = anywhere();
            const int n = chance(80) ? 1 : pick(2, 4);
            for (int i = 0; i < n && !files.empty(); ++i)
                e.files.push_back(files[std::size_t(pick(0, int(files.size()) - 1))]);
        }
        if (e.kind == InputEvent::Kind::move || e.kind == InputEvent::Kind::button || e.kind == InputEvent::Kind::drop)
            last = e.at;
        return e;
    }

    // No button, key or modifier is held: the run may end here.
    [[nodiscard]] bool settled() const { return held == 0 && pendingUp == 0 && modifier == 0 && queued.empty(); }
    // Where an aimed event went, so that a drag goes on from there.
    void landedAt(ui::Point p) { last = p; }

private:
    // Ctrl (and Shift) with a letter, as a person types it: each key down, then up.
    void queueShortcut(std::uint32_t letter, bool shift)
    {
        auto key = [&](std::uint32_t vk, bool down) {
            InputEvent k;
            k.kind = InputEvent::Kind::key;
            k.key = vk;
            k.down = down;
            k.ctrl = vk != 17 || down;
            k.shift = shift && (vk != 16 || down);
            queued.push_back(k);
        };
        key(17, true);
        if (shift)
            key(16, true);
        key(letter, true);
        key(letter, false);
        if (shift)
            key(16, false);
        key(17, false);
    }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(int percent) { return pick(0, 99) < percent; }
    // Mostly inside the 800 x 600 client, now and then just outside it.
    ui::Point anywhere()
    {
        if (chance(3))
            return {pick(-20, 820), pick(-20, 620)};
        return {pick(0, 799), pick(0, 599)};
    }
    ui::Point near(ui::Point p, int spread)
    {
        return {std::clamp(p.x + pick(-spread, spread), -20, 820), std::clamp(p.y + pick(-spread, spread), -20, 620)};
    }

    std::mt19937_64 rng;
    std::mt19937_64 songRng;
    std::mt19937_64 heldKeyRng;
    std::vector<std::string> files;
    std::vector<std::string> songs;
    std::deque<InputEvent> queued;
    int afterSave = 0;
    ui::Point last{400, 300};
    std::int32_t held = 0;
    std::int32_t heldClicks = 1;
    int dragMoves = 0;
    std::uint32_t modifier = 0;
    int modifierEvents = 0;
    std::uint32_t pendingUp = 0;
    bool pendingCtrl = false;
    bool pendingShift = false;
};

// A box or file dialog left to the real modal loop, and how it is to be
// answered once it is open: the button to click, or the key (Return or
// Escape) that gives the same answer.
struct RealBoxPlan {
    std::string caption;
    std::int32_t answer = ui::IDCANCEL;  // the button's id
    std::uint32_t key = 0;               // ui::VK_RETURN or ui::VK_ESCAPE; 0: the click
};

// The plans of the real boxes not yet open (any thread); the newest first,
// as a box opened from inside another box's loop is the innermost.
class RealBoxPlans {
public:
    void add(RealBoxPlan plan)
    {
        std::lock_guard guard(mutex);
        waiting.push_back(std::move(plan));
        ++count;
    }
    // The newest plan for a box of this caption, taken.
    [[nodiscard]] bool take(const std::string& caption, RealBoxPlan& out)
    {
        std::lock_guard guard(mutex);
        for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
            if (it->caption == caption) {
                out = *it;
                waiting.erase(std::next(it).base());
                return true;
            }
        return false;
    }
    [[nodiscard]] std::size_t made()
    {
        std::lock_guard guard(mutex);
        return count;
    }

private:
    std::mutex mutex;
    std::vector<RealBoxPlan> waiting;
    std::size_t count = 0;
};

// Answers every message box at random among its buttons; the quit question
// is refused until the run ends, then accepted. With plans, a share of the
// boxes (the quit question never) open for real, their answer in the plan.
class RandomBoxResponder final : public ui::MessageBoxResponder {
public:
    explicit RandomBoxResponder(std::uint64_t seed, RealBoxPlans* plans = nullptr, int realPercent = 0)
        : rng(seed), songRng(seed ^ 0x5A0E5u), realRng(seed ^ 0x4EA1u), plans(plans), realPercent(realPercent)
    {
    }
    std::int32_t answer(const ui::MessageBoxRequest& request) override
    {
        std::lock_guard guard(mutex);
        ++count;
        lastBox = request.caption + ": " + request.text;
        if (request.caption == "Close Marvane")
            return ending ? ui::IDOK : ui::IDCANCEL;
        const std::int32_t id = chosen(request);
        if (plans == nullptr || ending || std::uniform_int_distribution<int>(0, 99)(realRng) >= realPercent)
            return id;
        // The real box: Return gives the default button, Escape the answer
        // of closing the box; any button can be clicked.
        const std::uint32_t type = request.style & ui::MB_TYPEMASK;
        const std::vector<std::int32_t> buttons = buttonsOf(type);
        const std::size_t defaultIndex = std::min<std::size_t>(buttons.size() - 1, (request.style >> 8) & 0xF);
        const std::int32_t closing = type == ui::MB_OK ? ui::IDOK : type == ui::MB_YESNO ? ui::IDNO : ui::IDCANCEL;
        RealBoxPlan plan{request.caption, id, 0};
        if (realRng() % 2 == 0)
            plan.key = id == buttons[defaultIndex] ? ui::VK_RETURN : id == closing ? ui::VK_ESCAPE : 0u;
        plans->add(plan);
        lastBox += " (real box)";
        return 0;
    }
    void end()
    {
        std::lock_guard guard(mutex);
        ending = true;
    }
    std::string last()
    {
        std::lock_guard guard(mutex);
        return lastBox + " (" + std::to_string(count) + " boxes)";
    }

private:
    static std::vector<std::int32_t> buttonsOf(std::uint32_t type)
    {
        switch (type) {
        case ui::MB_OKCANCEL: return {ui::IDOK, ui::IDCANCEL};
        case ui::MB_YESNOCANCEL: return {ui::IDYES, ui::IDNO, ui::IDCANCEL};
        case ui::MB_YESNO: return {ui::IDYES, ui::IDNO};
        default: return {ui::IDOK};
        }
    }
    std::int32_t chosen(const ui::MessageBoxRequest& request)
    {
        // The long sound stays in the pool mostly and is compressed often,
        // so that a song save keeps its thread open for a while.
        if (request.text == "Remove all unused samples?")
            return songRng() % 100 < 10 ? ui::IDYES : ui::IDNO;
        if (request.text == "MP3 compress all samples?")
            return songRng() % 100 < 60 ? ui::IDYES : ui::IDNO;
        const std::vector<std::int32_t> buttons = buttonsOf(request.style & ui::MB_TYPEMASK);
        return buttons[std::uniform_int_distribution<std::size_t>(0, buttons.size() - 1)(rng)];
    }

    std::mutex mutex;
    std::mt19937_64 rng;
    std::mt19937_64 songRng;
    std::mt19937_64 realRng;
    RealBoxPlans* plans;
    int realPercent;
    bool ending = false;
    std::string lastBox;
    std::size_t count = 0;
};

// Open dialogs choose one of the run's files or cancel; save dialogs choose
// a name in the run's output folder or cancel. Nothing outside the run's
// folder. With plans, a share of the dialogs open for real, in the run's
// folder with the chosen name in the name field: Return or a click on the
// dialog's own button takes it, Escape or Cancel cancels.
class RandomFileDialogResponder final : public ui::FileDialogResponder {
public:
    RandomFileDialogResponder(std::uint64_t seed, std::vector<std::string> files, std::string outFolder,
                              RealBoxPlans* plans = nullptr, int realPercent = 0)
        : rng(seed), songRng(seed ^ 0x5A0E5u), realRng(seed ^ 0x4EA1u), files(std::move(files)),
          outFolder(std::move(outFolder)), plans(plans), realPercent(realPercent)
    {
    }
    int answer(ui::FileDialogRequest& request) override
    {
        std::lock_guard guard(mutex);
        ++count;
        const int chosen = choose(request);
        if (plans == nullptr || std::uniform_int_distribution<int>(0, 99)(realRng) >= realPercent)
            return chosen;
        const std::string caption = !request.title.empty() ? request.title : request.save ? "Save As" : "Open";
        RealBoxPlan plan{caption, chosen == 1 ? ui::IDOK : ui::IDCANCEL, 0};
        if (realRng() % 2 == 0)
            plan.key = chosen == 1 ? ui::VK_RETURN : ui::VK_ESCAPE;
        if (chosen != 1)
            request.name.clear();
        request.folder = outFolder;
        plans->add(plan);
        return -1;
    }
    std::size_t shown()
    {
        std::lock_guard guard(mutex);
        return count;
    }

private:
    int choose(ui::FileDialogRequest& request)
    {
        const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
        if (roll < 30 || (!request.save && files.empty()))
            return 0;
        if (!request.filters.empty())
            request.filterIndex = std::uniform_int_distribution<std::int32_t>(1, std::int32_t(request.filters.size()))(rng);
        if (request.save) {
            static const char* const names[] = {"out", "out.vks", "out.vkp", "out.wav", "out.mp3", "mix.WAV"};
            request.name = outFolder + "/" + names[std::uniform_int_distribution<std::size_t>(0, 5)(rng)];
            // Most saves are songs with their samples.
            if (songRng() % 100 < 50) {
                request.name = outFolder + "/song.vks";
                for (std::size_t i = 0; i < request.filters.size(); ++i)
                    if (request.filters[i].patterns.find("vks") != std::string::npos)
                        request.filterIndex = std::int32_t(i + 1);
            }
        } else {
            request.name = files[std::uniform_int_distribution<std::size_t>(0, files.size() - 1)(rng)];
        }
        request.folder = outFolder;
        return 1;
    }

    std::mutex mutex;
    std::mt19937_64 rng;
    std::mt19937_64 songRng;
    std::mt19937_64 realRng;
    std::vector<std::string> files;
    std::string outFolder;
    RealBoxPlans* plans;
    int realPercent;
    std::size_t count = 0;
};

// Keeps the last steps for a failure report.
class RecentSteps final : public ShellTraceSink {
public:
    void step(std::string_view name) override
    {
        std::lock_guard guard(mutex);
        ring[next % ring.size()] = std::string(name);
        ++next;
        // Commands by code only: their parameters would make every one distinct.
        std::string key(name);
        if (key.rfind("command ", 0) == 0)
            key = key.substr(0, key.find(' ', 8));
        ++counts[key];
    }
    // How often each step ran: shows what the run reached.
    std::string summary()
    {
        std::lock_guard guard(mutex);
        std::string out;
        for (const auto& [name, n] : counts)
            out += "  " + name + " " + std::to_string(n) + "\n";
        return out;
    }
    bool failStep(std::string_view) override { return false; }
    std::string dump()
    {
        std::lock_guard guard(mutex);
        std::string out;
        const std::size_t n = std::min(next, ring.size());
        for (std::size_t i = next - n; i < next; ++i)
            out += "  " + ring[i % ring.size()] + "\n";
        return out;
    }

private:
    std::mutex mutex;
    std::array<std::string, 48> ring;
    std::size_t next = 0;
    std::map<std::string, std::size_t> counts;
};
