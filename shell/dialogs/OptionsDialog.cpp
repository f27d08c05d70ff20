// The options dialog: its layout, the procedures of the dialog and of the
// plug-in list dialog, and the moves on the display list.
//
// A choice in a list sets its field at once; the check boxes and the
// trackbar are read at Save, which writes the file and applies the settings
// through CMD_APPLY_SETTINGS (the dispatcher takes the UI lock); Cancel
// applies the backup taken when the dialog opened. Only a skin chosen
// meanwhile shows at once.
#include "shell/dialogs/OptionsDialog.h"

#include "core/StringUtils.h"
#include "engine/DirectSoundOutput.h"
#include "engine/Players.h"
#include "engine/SongPlayer.h"
#include "platform/ProgramFolder.h"
#include "platform/window/WindowLayer.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "samples/Mp3EncoderSystem.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/dialogs/FileDialogs.h"
#include "shell/dialogs/Options.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinImage.h"
#include "shell/controls/SkinUi.h"
#include "shell/commands/UserCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using ui::ControlKind;
using ui::DialogControl;
using ui::Rect;
using ui::WindowHandle;

// A combo box here is its closed box; the list drops below it.
constexpr std::int32_t COMBO_HEIGHT = 21;
constexpr std::int32_t BITRATE_ROW_HEIGHT = 15;

// Takes a size and gives edges: at(10, 20, 145, 21) is left 10, top 20, right 155, bottom 41.
constexpr Rect at(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    return Rect{x, y, x + width, y + height};
}

constexpr std::uint32_t TAB = ui::CS_TABSTOP;

// Controls are created in row order, and the second field is the id by which item and onCommand
// know them. The text is null here and filled in by createControls. The check boxes have no
// caption of their own: the static text beside each starts at x 25, where the 15 wide box at x 10
// ends.
constexpr DialogControl LAYOUT[OPTION_CONTROL_COUNT] = {
    {ControlKind::comboBox, 0, nullptr, at(10, 20, 145, COMBO_HEIGHT), TAB},
    {ControlKind::pushButton, 1, nullptr, at(10, 210, 80, 16), TAB},
    {ControlKind::pushButton, 2, nullptr, at(226, 210, 80, 16), TAB},
    {ControlKind::pushButton, 3, nullptr, at(10, 180, 80, 16), TAB},
    {ControlKind::trackbar, 4, nullptr, at(146, 160, 160, 40), TAB | ui::CS_TICKS | ui::CS_TOOLTIP},
    {ControlKind::staticText, 5, nullptr, at(146, 144, 160, 15), 0},
    {ControlKind::staticText, 6, nullptr, at(10, 4, 150, 15), 0},
    {ControlKind::checkBox, 7, nullptr, at(10, 130, 15, 15), TAB},
    {ControlKind::staticText, 8, nullptr, at(25, 130, 100, 15), 0},
    {ControlKind::checkBox, 9, nullptr, at(10, 115, 15, 15), TAB},
    {ControlKind::staticText, 10, nullptr, at(25, 115, 100, 15), 0},
    {ControlKind::pushButton, 11, nullptr, at(10, 162, 80, 16), TAB},
    {ControlKind::checkBox, 12, nullptr, at(10, 145, 15, 15), TAB},
    {ControlKind::staticText, 13, nullptr, at(25, 145, 100, 15), 0},
    {ControlKind::staticText, 14, nullptr, at(160, 4, 145, 15), 0},
    {ControlKind::comboBox, 15, nullptr, at(160, 20, 145, COMBO_HEIGHT), TAB},
    {ControlKind::staticText, 16, nullptr, at(160, 42, 145, 15), 0},
    {ControlKind::comboBox, 17, nullptr, at(160, 58, 145, COMBO_HEIGHT), TAB},
    {ControlKind::staticText, 18, nullptr, at(160, 80, 145, 15), 0},
    {ControlKind::comboBox, 19, nullptr, at(160, 96, 145, COMBO_HEIGHT), TAB | ui::CS_SCROLLBAR},
};

WindowHandle handleOf(std::uintptr_t window) { return ui::windowFromParam(window); }

WindowHandle item(std::uintptr_t dialog, std::int32_t id) { return ui::dialogItem(handleOf(dialog), id); }

std::intptr_t send(WindowHandle window, std::uint32_t message, std::uintptr_t first = 0, std::uintptr_t second = 0)
{
    return ui::sendMessage(window, message, first, second);
}

// Adds a row with its value to a combo box.
void addRow(WindowHandle combo, const std::string& text, std::intptr_t value)
{
    // The reply is the index at which the row landed, and the value is attached to that row. A
    // negative reply means that no row was added, so there is nothing to attach it to.
    const std::intptr_t row = send(combo, ui::CB_ADDSTRING, 0, reinterpret_cast<std::uintptr_t>(text.c_str()));
    if (row >= 0)
        (void)send(combo, ui::CB_SETITEMDATA, std::uintptr_t(row), std::uintptr_t(value));
}

// Selects the row whose value is `value`; none when no row has it (or the first with orFirst).
void selectValue(WindowHandle combo, std::intptr_t value, bool orFirst)
{
    // Rows are matched by their attached value, not by position or text. With the values 128, 192
    // and 256, asking for 192 selects row 1; asking for 100 clears the choice, or selects row 0
    // with orFirst.
    const std::intptr_t rows = send(combo, ui::CB_GETCOUNT);
    for (std::intptr_t row = 0; row < rows; ++row)
        if (send(combo, ui::CB_GETITEMDATA, std::uintptr_t(row)) == value) {
            (void)send(combo, ui::CB_SETCURSEL, std::uintptr_t(row));
            return;
        }
    (void)send(combo, ui::CB_SETCURSEL, orFirst && rows > 0 ? 0 : std::uintptr_t(ui::CB_ERR));
}

// The chosen row's value, or `none` without a choice.
std::int32_t chosenValue(WindowHandle combo, std::int32_t none)
{
    // Without a choice the combo box answers with a negative row, which must not be used to ask
    // for a value.
    const std::intptr_t row = send(combo, ui::CB_GETCURSEL);
    return row < 0 ? none : std::int32_t(send(combo, ui::CB_GETITEMDATA, std::uintptr_t(row)));
}

// The text of the chosen row, or an empty string without a choice, which the callers take as
// nothing to do. LB_GETTEXT is given the address of a std::string here, not of a character buffer.
std::string chosenName(WindowHandle list)
{
    std::string name;
    const std::intptr_t row = send(list, ui::LB_GETCURSEL);
    if (row >= 0)
        (void)send(list, ui::LB_GETTEXT, std::uintptr_t(row), reinterpret_cast<std::uintptr_t>(&name));
    return name;
}

void selectName(WindowHandle list, const std::string& name)
{
    // Needed after fillPluginLists, which empties both lists and so loses the selection. The
    // comparison ignores case, and a name found in no row leaves the selection alone.
    const std::intptr_t rows = send(list, ui::LB_GETCOUNT);
    for (std::intptr_t row = 0; row < rows; ++row) {
        std::string text;
        (void)send(list, ui::LB_GETTEXT, std::uintptr_t(row), reinterpret_cast<std::uintptr_t>(&text));
        if (strcasecmp(text.c_str(), name.c_str()) == 0) {
            (void)send(list, ui::LB_SETCURSEL, std::uintptr_t(row));
            return;
        }
    }
}

// Fills the plug-in dialog's lists from the display list: the hidden names
// sorted, the visible ones in picker order.
void fillPluginLists(WindowHandle dialog)
{
    const WindowHandle hiddenList = ui::dialogItem(dialog, DIALOG_ID_HIDDEN_LIST);
    const WindowHandle visibleList = ui::dialogItem(dialog, DIALOG_ID_VISIBLE_LIST);
    (void)send(hiddenList, ui::LB_RESETCONTENT);
    (void)send(visibleList, ui::LB_RESETCONTENT);
    const PluginNameList& list = Options::displayList();
    // Hidden names are gathered first so that they can be sorted without regard to case. Visible
    // ones are added as they come, because their order is what the user arranges.
    std::vector<std::string> hidden;
    for (int i = 0; i < list.used(); ++i) {
        const PluginNameEntry& entry = list.entries[std::size_t(i)];
        if (entry.flags & PLUGIN_LIST_HIDDEN)
            hidden.emplace_back(entry.name);
        else
            (void)send(visibleList, ui::LB_ADDSTRING, 0, reinterpret_cast<std::uintptr_t>(entry.name));
    }
    std::sort(hidden.begin(), hidden.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string& name : hidden)
        (void)send(hiddenList, ui::LB_ADDSTRING, 0, reinterpret_cast<std::uintptr_t>(name.c_str()));
}

}  // namespace

std::span<const DialogControl> optionsLayout() { return LAYOUT; }

// The string id of a control's caption. 0 means none: the combo boxes, the trackbar and the check
// boxes are created with an empty text.
std::uint32_t optionsControlText(std::int32_t id)
{
    switch (id) {
    case 1: return STR_SAVE;
    case 2: return STR_CANCEL;
    case 3: return STR_OPTION_SKIN;
    case 5: return STR_OPTION_MIX_BUFFER;
    case 6: return STR_OPTION_SOUND_DEVICE;
    case 8: return STR_OPTION_FASTER_NAVIGATION;
    case 10: return STR_OPTION_PLAY_FOLLOW;
    case 11: return STR_OPTION_PLUGINS;
    case 13: return STR_OPTION_SAVE_SMALLER_FILES;
    case 14: return STR_OPTION_MP3_ENCODER_SYSTEM;
    case 16: return STR_OPTION_MP3_CODEC;
    case 18: return STR_OPTION_MP3_BITRATE;
    default: return 0;
    }
}

// Only whole steps from 1 to MIX_BUFFER_POSITIONS have a place on the trackbar: three steps give
// 3. Other lengths, zero and negative ones included, give 4. Save reads the trackbar back, so a
// stored length between two steps becomes four steps once the user saves.
std::int32_t mixBufferPosition(std::int32_t ms)
{
    if (ms % MIX_BUFFER_STEP_MS == 0 && ms >= MIX_BUFFER_STEP_MS && ms <= MIX_BUFFER_POSITIONS * MIX_BUFFER_STEP_MS)
        return ms / MIX_BUFFER_STEP_MS;
    return 4;
}

// The inverse of mixBufferPosition for positions on the bar. A position off the bar gives four
// steps, the same fallback as there.
std::int32_t mixBufferMsOfPosition(std::int32_t position)
{
    if (position < 1 || position > MIX_BUFFER_POSITIONS)
        return 4 * MIX_BUFFER_STEP_MS;
    return position * MIX_BUFFER_STEP_MS;
}

// Flags the entry and leaves it in its place. False when the name is not in the list, so that the
// caller skips the refill.
bool pluginListHide(PluginNameList& list, const char* name)
{
    const int i = list.find(name);
    if (i < 0)
        return false;
    list.entries[std::size_t(i)].flags |= PLUGIN_LIST_HIDDEN;
    return true;
}

// Clears the flag and carries the entry to the front by swapping it with one neighbour after
// another, which keeps the order of the others: showing C in A, B, C, D gives C, A, B, D.
bool pluginListShow(PluginNameList& list, const char* name)
{
    int i = list.find(name);
    if (i < 0)
        return false;
    list.entries[std::size_t(i)].flags &= ~PLUGIN_LIST_HIDDEN;
    for (; i > 0; --i)
        std::swap(list.entries[std::size_t(i)], list.entries[std::size_t(i - 1)]);
    return true;
}

// Swaps the entry with its neighbour in the list. Only the sign of step counts, and 0 moves down.
// The first entry cannot go up nor the last one down. A missing name needs its own test, because
// an i of -1 would give a j of 0 when moving down.
bool pluginListMove(PluginNameList& list, const char* name, int step)
{
    const int i = list.find(name);
    const int j = i + (step < 0 ? -1 : 1);
    if (i < 0 || j < 0 || j >= list.used())
        return false;
    std::swap(list.entries[std::size_t(i)], list.entries[std::size_t(j)]);
    return true;
}

bool Options::openDialog(std::uintptr_t mainWindow)
{
    traceStep("Options::openDialog");
    Options* o = Options::instance();
    // Refused until init has finished, and while the dialog's window exists, since the record has
    // room for the state of one dialog only.
    if (o == nullptr || o->ready == 0 || ui::isWindow(handleOf(o->dialogWindow)))
        return false;
    if (SkinUi* ui = skinUi())
        ui->getSkinFileName(o->settings.skinFileName, sizeof o->settings.skinFileName);
    // The backup is taken after the skin name is fetched and before the dialog exists. Cancel puts
    // the whole record back, so it must hold that name and none of the edits made in the dialog.
    o->backup = o->settings;
    o->ownerWindow = mainWindow;
    // The main window is asked to create the dialog and gets the template id and the procedure as
    // parameters. A reply of 0, or a window that no longer exists, counts as failure.
    const std::intptr_t made = ui::sendMessage(handleOf(mainWindow), MSG_CREATE_DIALOG, DIALOG_OPTIONS,
                                               reinterpret_cast<std::uintptr_t>(&Options::dialogProc));
    return made != 0 && ui::isWindow(handleOf(std::uintptr_t(made)));
}

std::intptr_t Options::dialogProc(WindowHandle dialog, std::uint32_t message, std::uintptr_t first,
                                  std::uintptr_t second)
{
    Options* o = Options::instance();
    if (o == nullptr)
        return 0;
    switch (message) {
    case ui::WM_INITDIALOG: {
        // Stored before anything else, since createControls and the focus call below find the
        // dialog through dialogWindow.
        o->dialogWindow = ui::toParam(dialog);
        o->ownerWindow = second;
        // Centred over the main window.
        Rect owner;
        // The owner's middle less half the dialog's size: with an owner from 100 to 900 the middle
        // is 500, so a dialog 300 wide would start at 350. Without the owner's rectangle the
        // dialog stays where it was created.
        if (ui::windowRect(handleOf(second), &owner))
            (void)ui::moveWindow(dialog, owner.left + owner.width() / 2 - OPTIONS_DIALOG_WIDTH / 2,
                                 owner.top + owner.height() / 2 - OPTIONS_DIALOG_HEIGHT / 2, OPTIONS_DIALOG_WIDTH,
                                 OPTIONS_DIALOG_HEIGHT);
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        (void)ui::enableWindow(handleOf(second), false);
        if (o->dialogFont != nullptr)
            (void)ui::setDialogFont(dialog, o->dialogFont);
        o->createControls();
        (void)ui::setFocus(item(o->dialogWindow, OPTION_CANCEL));
        return 0;  // the focus is set
    }
    case ui::WM_COMMAND:
        // The low 16 bits are the control's id and the next 16 the notification: 0x00010011 is
        // control 17 with notification 1. A command for a window other than the stored dialog is
        // answered but not acted on.
        if (ui::toParam(dialog) == o->dialogWindow)
            o->onCommand(std::int32_t(first & 0xFFFF), std::uint32_t((first >> 16) & 0xFFFF));
        return 1;
    case ui::WM_NOTIFY:
        // The trackbar's tip: the position in milliseconds.
        if (first == OPTION_MIX_BUFFER && second != 0) {
            // The tip arrives with the position as text and leaves as a length: "3" becomes three
            // steps in milliseconds. Text that is not a number reads as 0, which is off the bar
            // and so shows four steps.
            ui::TooltipText& tip = *reinterpret_cast<ui::TooltipText*>(second);
            tip.text = std::to_string(mixBufferMsOfPosition(std::atoi(tip.text.c_str()))) + " ms";
        }
        return 1;
    case ui::WM_DESTROY:
        if (ui::toParam(dialog) == o->dialogWindow) {
            // However the dialog ends, the main window takes input again.
            (void)ui::enableWindow(handleOf(o->ownerWindow), true);
            // Clearing the handle lets openDialog make a new dialog later. The test above keeps
            // the end of another window from wiping the state of the one that is open.
            o->dialogWindow = 0;
            o->pluginDialog = 0;
            o->controlsReady = 0;
        }
        return 0;
    default:
        return 0;
    }
}

void Options::createControls()
{
    const WindowHandle dialog = handleOf(dialogWindow);
    (void)ui::showWindow(dialog, ui::SW_SHOW);
    for (const DialogControl& layout : LAYOUT) {
        // A copy, because the table is constant. Its text points into the local string, so that
        // pointer holds only for this pass of the loop.
        DialogControl control = layout;
        const std::uint32_t textId = optionsControlText(control.id);
        const std::string text = textId != 0 ? std::string(loadString(textId)) : std::string();
        control.text = text.c_str();
        const WindowHandle made = ui::createDialogControl(dialog, control);
        // Leaving here also leaves controlsReady at 0, as it is set only after the whole table has
        // been worked through.
        if (made == WindowHandle::none)
            return;  // the dialog keeps the controls made so far
        switch (control.id) {
        case OPTION_DEVICE_LIST:
            if (const SongPlayer* player = songPlayer()) {
                const std::vector<DsDevice>& devices = player->devices();
                for (std::size_t i = 0; i < devices.size(); ++i)
                    addRow(made, devices[i].description, std::intptr_t(i));
            }
            // A row's value is the device's index. The default device, -1, has no row, so the
            // first row is shown for it; settings.deviceIndex stays -1 until the user picks a row.
            selectValue(made, settings.deviceIndex, true);
            break;
        case OPTION_MIX_BUFFER:
            (void)send(made, ui::TBM_SETRANGE, 0, ui::packPoint(1, MIX_BUFFER_POSITIONS));
            (void)send(made, ui::TBM_SETPOS, 0, std::uintptr_t(mixBufferPosition(settings.mixBufferMs)));
            break;
        case OPTION_FASTER_NAVIGATION: (void)send(made, ui::BM_SETCHECK, settings.fasterNavigationOn != 0); break;
        case OPTION_PLAY_FOLLOW: (void)send(made, ui::BM_SETCHECK, settings.playFollowOn != 0); break;
        case OPTION_SAVE_SMALLER_FILES: (void)send(made, ui::BM_SETCHECK, settings.saveSmallerFilesOn != 0); break;
        case OPTION_SYSTEM_LIST:
            // Systems are numbered from 1, and their names are cut to 31 characters for the row.
            for (std::int32_t system = 1; system <= mp3EncoderSystemCount(); ++system)
                addRow(made, mp3EncoderSystemName(system).substr(0, 31), system);
            selectValue(made, settings.encoderSystem, true);
            break;
        // This and the next filler look up their combo box by id, so they can run only once it has
        // been made.
        case OPTION_CODEC_LIST: fillCodecList(); break;
        case OPTION_BITRATE_LIST: fillBitrateList(); break;
        default: break;
        }
    }
    controlsReady = 1;
}

// Lists the codecs of the chosen system, numbered from 1. When there are none, a single row with
// the value 0 stands in and is selected. A stored codec that is not in the list, such as the 0
// left by a change of system, leaves the box without a choice.
void Options::fillCodecList()
{
    const WindowHandle combo = item(dialogWindow, OPTION_CODEC_LIST);
    (void)send(combo, ui::CB_RESETCONTENT);
    const std::int32_t codecs = mp3EncoderCodecCount(settings.encoderSystem);
    if (codecs <= 0) {
        addRow(combo, std::string(loadString(STR_OPTION_NO_CODECS)), 0);
        (void)send(combo, ui::CB_SETCURSEL, 0);
        return;
    }
    for (std::int32_t codec = 1; codec <= codecs; ++codec)
        addRow(combo, mp3EncoderCodecName(settings.encoderSystem, codec), codec);
    selectValue(combo, settings.encoderCodec, false);
}

// Depends on both system and codec, so it must run again after either changes. Bitrates are
// counted from 0, unlike systems and codecs, and a row's value is the bitrate itself, so the
// setting does not depend on the row's place. The row height is set on both ways out.
void Options::fillBitrateList()
{
    const WindowHandle combo = item(dialogWindow, OPTION_BITRATE_LIST);
    (void)send(combo, ui::CB_RESETCONTENT);
    const std::int32_t count = mp3EncoderBitrateCount(settings.encoderSystem, settings.encoderCodec);
    if (count <= 0) {
        addRow(combo, std::string(loadString(STR_OPTION_NO_BITRATES)), 0);
        (void)send(combo, ui::CB_SETCURSEL, 0);
        (void)send(combo, ui::CB_SETITEMHEIGHT, 0, BITRATE_ROW_HEIGHT);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t bitrate = mp3EncoderBitrate(settings.encoderSystem, settings.encoderCodec, i);
        addRow(combo, std::to_string(bitrate), bitrate);
    }
    selectValue(combo, settings.encoderBitrate, false);
    (void)send(combo, ui::CB_SETITEMHEIGHT, 0, BITRATE_ROW_HEIGHT);
}

// Passes the address of the live record and not a copy, so a change must be complete before this
// is called.
void Options::applyLive()
{
    dispatchCommand(CMD_APPLY_SETTINGS, 0, reinterpret_cast<std::uintptr_t>(&settings));
}

// A combo box also reports events such as its list dropping down, so the four list cases act only
// on a changed selection. The buttons act on whatever notification they send.
void Options::onCommand(std::int32_t id, std::uint32_t notification)
{
    // Asks the control itself, so it gives a true answer only while the dialog's window exists.
    const auto checked = [this](std::int32_t box) -> std::uint8_t {
        return send(item(dialogWindow, box), ui::BM_GETCHECK) != 0 ? 1 : 0;
    };
    switch (id) {
    case OPTION_DEVICE_LIST:
        if (notification != ui::CBN_SELCHANGE)
            return;
        settings.deviceIndex = chosenValue(item(dialogWindow, id), -1);
        return;
    case OPTION_SYSTEM_LIST:
        if (notification != ui::CBN_SELCHANGE)
            return;
        // The old codec and bitrate belong to the old system and are set to 0 before the lists are
        // refilled. Filled first, the codec list could select the old number, which may stand for
        // a different codec in the new system.
        settings.encoderSystem = chosenValue(item(dialogWindow, id), settings.encoderSystem);
        settings.encoderCodec = 0;
        settings.encoderBitrate = 0;
        fillCodecList();
        fillBitrateList();
        return;
    case OPTION_CODEC_LIST:
        if (notification != ui::CBN_SELCHANGE)
            return;
        // A new codec makes the bitrate void in the same way. The codec list depends only on the
        // system, so it needs no refill.
        settings.encoderCodec = chosenValue(item(dialogWindow, id), 0);
        settings.encoderBitrate = 0;
        fillBitrateList();
        return;
    case OPTION_BITRATE_LIST:
        if (notification != ui::CBN_SELCHANGE)
            return;
        settings.encoderBitrate = chosenValue(item(dialogWindow, id), 0);
        return;
    case OPTION_SAVE: {
        // The controls have to be read while they exist, so their values wait in locals until
        // endDialog has destroyed the window. The result of save is dropped on purpose: the
        // settings are applied even when the file could not be written.
        const std::int32_t position = std::int32_t(send(item(dialogWindow, OPTION_MIX_BUFFER), ui::TBM_GETPOS));
        const std::uint8_t smaller = checked(OPTION_SAVE_SMALLER_FILES);
        const std::uint8_t faster = checked(OPTION_FASTER_NAVIGATION);
        const std::uint8_t follow = checked(OPTION_PLAY_FOLLOW);
        endDialog();
        settings.mixBufferMs = mixBufferMsOfPosition(position);
        settings.saveSmallerFilesOn = smaller;
        settings.fasterNavigationOn = faster;
        settings.playFollowOn = follow;
        (void)save();
        applyLive();
        return;
    }
    case OPTION_CANCEL:
        // Takes back everything changed since opening, the plug-in lists included. A skin chosen
        // meanwhile has already been sent out, so the backup must be applied as well as restored.
        settings = backup;
        endDialog();
        applyLive();
        return;
    case OPTION_SKIN: chooseSkin(); return;
    case OPTION_PLUGINS: openPluginDialog(); return;
    default: return;
    }
}

// Save and Cancel both end here. WM_DESTROY clears dialogWindow, so the controls can no longer be
// reached through item afterwards.
void Options::endDialog()
{
    const WindowHandle dialog = handleOf(dialogWindow);
    (void)ui::destroyWindow(dialog);  // WM_DESTROY enables the main window
}

void Options::chooseSkin()
{
    traceStep("Options::chooseSkin");
    (void)FileDialogs::initSongOpen(0, dialogWindow);
    // A name without a slash is taken to lie in the program folder and gets that path in front, so
    // the file dialog starts from a full path.
    std::string name = settings.skinFileName;
    if (name.find('/') == std::string::npos)
        name = programFolder() + "/" + name;
    // The dialog lets go of the UI lock while it waits for the user.
    if (!FileDialogs::openFile(dialogWindow, name, "Select A New Skin"))
        return;
    // The extension comes back in capitals, so skin.png and skin.PNG both pass. The field has 261
    // bytes, so 260 is the greatest length that leaves room for the terminating zero.
    const std::optional<std::string> extension = fileExtensionUpper(name);
    // A name the settings cannot hold whole would name another file.
    if (!extension || *extension != "PNG" || name.size() >= sizeof settings.skinFileName ||
        !SkinImage::isValidSkinFile(name))
        return;
    // The new name is sent out in a copy, and the current settings take it only after the dispatch
    // returns. The backup keeps the earlier name, which is how Cancel can bring the earlier skin
    // back.
    Settings chosen = settings;
    std::snprintf(chosen.skinFileName, sizeof chosen.skinFileName, "%s", name.c_str());
    dispatchCommand(CMD_APPLY_SETTINGS, 0, reinterpret_cast<std::uintptr_t>(&chosen));
    std::snprintf(settings.skinFileName, sizeof settings.skinFileName, "%s", name.c_str());
}

void Options::openPluginDialog()
{
    // The lists are rebuilt from the settings on each opening, so moves given up with Cancel the
    // last time do not return. A second plug-in dialog is refused, as both would edit the same
    // display list.
    if (ui::isWindow(handleOf(pluginDialog)) || !buildPluginLists())
        return;
    const ui::DialogTemplate* dialogTemplate = dialogTemplateResource(DIALOG_PLUGIN_VISIBILITY);
    if (dialogTemplate == nullptr)
        return;
    // Modal over the options dialog: the options dialog takes no input until it ends.
    const WindowHandle made =
        ui::createDialog(*dialogTemplate, handleOf(dialogWindow), &Options::pluginDialogProc, dialogWindow);
    if (made == WindowHandle::none)
        return;
    pluginDialog = ui::toParam(made);
    (void)ui::enableWindow(handleOf(dialogWindow), false);
}

// Turns the edited display list back into registration indices. With A, B, C installed and the
// display list C, A hidden, B, the result is visible {2, 1} and hidden {0}. The order of the
// visible indices is the picker order.
void Options::takePluginLists()
{
    const PluginNameList& installed = installedList();
    const PluginNameList& display = displayList();
    std::int32_t hidden = 0;
    std::int32_t visible = 0;
    bool taken[PLUGIN_LIST_CAPACITY]{};
    for (int i = 0; i < display.used(); ++i) {
        const PluginNameEntry& entry = display.entries[std::size_t(i)];
        const int index = installed.find(entry.name);
        // Each installed effect once; names no longer installed are dropped.
        if (index < 0 || taken[index])
            continue;
        taken[index] = true;
        if (entry.flags & PLUGIN_LIST_HIDDEN) {
            // Effects beyond the array's length are left out, here and in the visible list, so
            // neither count can pass SETTINGS_EFFECT_LIST.
            if (hidden < SETTINGS_EFFECT_LIST)
                settings.hiddenEffects[hidden++] = index;
        } else if (visible < SETTINGS_EFFECT_LIST) {
            settings.visibleEffects[visible++] = index;
        }
    }
    settings.hiddenCount = hidden;
    settings.visibleCount = visible;
}

// The buttons change only the display list; the settings follow when IDOK calls takePluginLists.
// Each edit takes the chosen name, changes the list, refills both boxes and selects the name again
// where it now stands, so the user can press the same button repeatedly.
std::intptr_t Options::pluginDialogProc(WindowHandle dialog, std::uint32_t message, std::uintptr_t first,
                                        std::uintptr_t second)
{
    (void)second;
    Options* o = Options::instance();
    if (o == nullptr)
        return 0;
    if (message == ui::WM_INITDIALOG) {
        fillPluginLists(dialog);
        (void)ui::showWindow(dialog, ui::SW_SHOW);
        // Nonzero leaves the first focus to the system, whereas dialogProc sets its own and
        // returns 0.
        return 1;
    }
    if (message != ui::WM_COMMAND)
        return 0;
    const std::int32_t id = std::int32_t(first & 0xFFFF);
    const WindowHandle hiddenList = ui::dialogItem(dialog, DIALOG_ID_HIDDEN_LIST);
    const WindowHandle visibleList = ui::dialogItem(dialog, DIALOG_ID_VISIBLE_LIST);
    PluginNameList& list = Options::displayList();
    switch (id) {
    case DIALOG_ID_HIDE: {
        // Read before the refill, which clears the selection. The name, not the row number, is
        // kept because the entry changes lists.
        const std::string name = chosenName(visibleList);
        if (!name.empty() && pluginListHide(list, name.c_str())) {
            fillPluginLists(dialog);
            selectName(hiddenList, name);
        }
        return 1;
    }
    case DIALOG_ID_SHOW: {
        const std::string name = chosenName(hiddenList);
        if (!name.empty() && pluginListShow(list, name.c_str())) {
            fillPluginLists(dialog);
            selectName(visibleList, name);
        }
        return 1;
    }
    case DIALOG_ID_UP:
    case DIALOG_ID_DOWN: {
        const std::string name = chosenName(visibleList);
        // A move refused at either end of the list skips the refill, so the selection stays as it
        // is.
        if (!name.empty() && pluginListMove(list, name.c_str(), id == DIALOG_ID_UP ? -1 : 1)) {
            fillPluginLists(dialog);
            selectName(visibleList, name);
        }
        return 1;
    }
    case ui::IDOK:
    case ui::IDCANCEL:
        // Only IDOK keeps the edits. The options dialog is enabled before it is given the focus,
        // because a disabled window takes no input.
        if (id == ui::IDOK)
            o->takePluginLists();
        (void)ui::enableWindow(handleOf(o->dialogWindow), true);
        (void)ui::setFocus(handleOf(o->dialogWindow));
        o->pluginDialog = 0;
        (void)ui::destroyWindow(dialog);
        return 1;
    default: return 1;
    }
}
