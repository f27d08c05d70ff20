#include "shell/tracks/InPlaceEditor.h"

#include "core/CriticalSection.h"
#include "engine/plugins/PluginInterface.h"
#include "shell/commands/ApplicationServices.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/controls/FontFinder.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/commands/UserCommand.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t MAX_SHOWN_CHARACTERS = 50;
// Runs of digits longer than this no longer fit a 64-bit integer exactly.
constexpr std::size_t EXACT_DIGITS = 18;

// The edit's own procedure while the box's replacement runs (one box at a time).
ui::WindowProc previousEditProc = nullptr;

// A run of decimal digits: its value and how many digits it has. Past 18
// digits the sum goes on in double, so long runs stay finite and defined.
struct DigitRun {
    double value = 0.0;
    std::size_t digits = 0;
};

DigitRun readRun(const char*& p)
{
    DigitRun run;
    std::int64_t exact = 0;
    double inexact = 0.0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int d = *p - '0';
        if (run.digits < EXACT_DIGITS)
            exact = exact * 10 + d;
        else
            inexact = inexact * 10.0 + d;
        ++run.digits;
    }
    if (run.digits <= EXACT_DIGITS) {
        run.value = double(exact);
    } else {
        double scale = 1.0;
        for (std::size_t i = EXACT_DIGITS; i < run.digits; ++i)
            scale *= 10.0;
        run.value = double(exact) * scale + inexact;
    }
    return run;
}

void commitTempo(double value)
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    CriticalSectionLock guard(skin->lock);
    (void)setBpm(value);
}

}  // namespace

double parseDouble(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0.0;
    const char* p = text;
    while (*p != '\0' && !(*p >= '0' && *p <= '9'))
        ++p;
    if (*p == '\0')
        return 0.0;
    const DigitRun whole = readRun(p);
    while (*p != '\0' && !(*p >= '0' && *p <= '9'))
        ++p;
    const DigitRun fraction = readRun(p);
    double value = whole.value;
    if (fraction.digits > 0) {
        double scale = 1.0;
        for (std::size_t i = 0; i < fraction.digits; ++i)
            scale *= 10.0;
        value += fraction.value / scale;
    }
    int sign = 0;
    for (const char* s = text; *s != '\0'; ++s)
        sign += *s == '+' ? 1 : *s == '-' ? -1 : 0;
    return sign < 0 ? -value : value;
}

std::string formatEditValue(const void* value, std::int32_t kind)
{
    if (value == nullptr)
        return {};
    char buffer[64];
    switch (kind) {
    case EDIT_VALUE_INT: {
        std::int32_t v = 0;
        std::memcpy(&v, value, sizeof v);
        std::snprintf(buffer, sizeof buffer, "%d", v);
        break;
    }
    case EDIT_VALUE_FLOAT: {
        float v = 0;
        std::memcpy(&v, value, sizeof v);
        std::snprintf(buffer, sizeof buffer, "%.3f", double(v));
        break;
    }
    case EDIT_VALUE_DOUBLE: {
        double v = 0;
        std::memcpy(&v, value, sizeof v);
        std::snprintf(buffer, sizeof buffer, "%.3f", v);
        break;
    }
    default:
        return {};
    }
    std::string shown(buffer);
    if (shown.size() > MAX_SHOWN_CHARACTERS)
        shown.resize(MAX_SHOWN_CHARACTERS);
    return shown;
}

void editValueInPlace(std::uintptr_t mainWindow, EditCommitFn commit, const void* value, std::int32_t kind,
                      const ui::Rect& rect)
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    const std::string shown = formatEditValue(value, kind);
    CriticalSectionLock guard(skin->lock);
    // One box at a time: an open one goes first, or it would be left behind.
    if (skin->editBox != 0)
        dispatchCommand(CMD_EDIT_CLOSE, 0, skin->editBox);
    skin->editCommit = commit;
    // The template record the main window takes from any sender, plug-ins included.
    const PluginDialogItem item{PLUGIN_DIALOG_EDIT, IN_PLACE_EDIT_ID, shown.c_str(),
                                PluginRect{0, 0, 2 * rect.width(), rect.height()},
                                PLUGIN_ITEM_AUTOSCROLL | PLUGIN_ITEM_TABSTOP};
    PluginDialogTemplate t{};
    t.magic = PLUGIN_DIALOG_MAGIC;
    t.style = PLUGIN_DIALOG_CHILD | PLUGIN_DIALOG_VISIBLE | PLUGIN_DIALOG_BORDER;
    t.rect = PluginRect{rect.left, rect.top, rect.left + 2 * rect.width(), rect.top + rect.height()};
    // The window's text font, as the labels beside the value.
    t.fontFace = INTERFACE_FONT_FACE;
    t.fontHeight = -INTERFACE_FONT_SIZE;
    t.itemCount = 1;
    t.items = &item;
    ui::MessageResult box = 0;
    {
        // The creation waits for the UI thread.
        CriticalSectionRelease released(skin->lock);
        box = ui::sendMessage(ui::windowFromParam(mainWindow), MSG_CREATE_DIALOG_INDIRECT,
                              reinterpret_cast<ui::MessageParam>(&t),
                              reinterpret_cast<ui::MessageParam>(&inPlaceEditDialogProc));
    }
    skin->editBox = std::uintptr_t(box);
    if (skin->editBox == 0)
        return;
    // The whole text was selected when the box was made (on the UI thread).
    skin->editActive = 0;
}

void commitInPlaceEdit(double value)
{
    SkinUi* skin = skinUi();
    // A tempo or an effect value typed while a song file thread runs is dropped with the box.
    if (skin != nullptr && skin->editCommit != nullptr && isSongFileThreadIdle())
        skin->editCommit(value);
}

ui::MessageResult inPlaceEditDialogProc(ui::WindowHandle dialog, std::uint32_t message, ui::MessageParam first,
                                        ui::MessageParam second)
{
    (void)first;
    switch (message) {
    case ui::WM_INITDIALOG: {
        const ui::WindowHandle edit = ui::dialogItem(dialog, IN_PLACE_EDIT_ID);
        // The focus follows the creation: the main window sets it when the post arrives.
        (void)ui::postMessage(ui::windowFromParam(second), MSG_SET_FOCUS, ui::toParam(edit), 0);
        previousEditProc = ui::setWindowProc(edit, &inPlaceEditSubclassProc);
        if (const std::shared_ptr<const ui::Font>& font = interfaceFont())
            (void)ui::setDialogFont(dialog, font);
        (void)ui::sendMessage(edit, ui::EM_SETSEL, 0, ui::MessageParam(-1));
        return 0;
    }
    case ui::WM_COMMAND: {
        SkinUi* skin = skinUi();
        if (skin != nullptr && skin->editActive != 0)
            (void)ui::showWindow(dialog, ui::SW_HIDE);
        return 1;
    }
    case ui::WM_DESTROY:
        if (previousEditProc != nullptr) {
            (void)ui::setWindowProc(ui::dialogItem(dialog, IN_PLACE_EDIT_ID), previousEditProc);
            previousEditProc = nullptr;
        }
        return 0;
    default:
        return 0;
    }
}

ui::MessageResult inPlaceEditSubclassProc(ui::WindowHandle edit, std::uint32_t message, ui::MessageParam first,
                                          ui::MessageParam second)
{
    const bool key = message == ui::WM_KEYDOWN || message == ui::WM_KEYUP || message == ui::WM_CHAR;
    SkinUi* skin = skinUi();
    if (key && skin != nullptr && (first == ui::VK_RETURN || first == ui::VK_ESCAPE)) {
        const std::uintptr_t box = skin->editBox;
        skin->editActive = 1;
        dispatchCommand(first == ui::VK_RETURN ? CMD_EDIT_CONFIRM : CMD_EDIT_CLOSE, 0, box);
        return 0;
    }
    const ui::WindowProc previous = previousEditProc;
    return previous != nullptr ? previous(edit, message, first, second) : ui::defaultWindowProc(edit, message, first, second);
}

void editTempoInPlace(std::uintptr_t mainWindow, const ui::Rect& area)
{
    const double bpm = currentBpm();
    editValueInPlace(mainWindow, &commitTempo, &bpm, EDIT_VALUE_DOUBLE, area);
}
