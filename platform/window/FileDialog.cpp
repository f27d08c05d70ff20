// The layer's open and save dialogs: a modal dialog whose procedure keeps
// the folder shown, fills the two lists and judges the name typed.
#include "platform/window/FileDialog.h"

#include "platform/window/Font.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace ui {

namespace {

namespace fs = std::filesystem;

// Lets the user pick a path to open or save, unless an installed responder answers first.
// runFileDialog works out the starting folder and name, then runs a modal dialog with a DialogData
// on its own stack, which the procedure reaches through the window's data pointer. Folder changes,
// typed patterns and type changes lead to refill, which lists the folder again and replaces both
// lists. onOk turns the typed name into a folder change, a new pattern, a refusal or an accepted
// path; accept writes the result into the caller's request and ends the dialog.
constexpr std::int32_t ID_LOOK_IN = 1100;
constexpr std::int32_t ID_FOLDER_TEXT = 1101;
constexpr std::int32_t ID_FOLDERS_LABEL = 1102;
constexpr std::int32_t ID_FOLDERS = 1103;
constexpr std::int32_t ID_FILES_LABEL = 1104;
constexpr std::int32_t ID_FILES = 1105;
constexpr std::int32_t ID_NAME_LABEL = 1106;
constexpr std::int32_t ID_NAME = 1107;
constexpr std::int32_t ID_TYPE_LABEL = 1108;
constexpr std::int32_t ID_TYPE = 1109;

constexpr const char* FACE = "MS Sans Serif";
constexpr std::int32_t FONT_HEIGHT = -11;
constexpr std::int32_t WIDTH = 560;
constexpr std::int32_t HEIGHT = 386;
// Serves both as the strip's width in the template and as the limit in shownFolder, so the two
// stay in step. From x = 76 the strip ends at 548, level with the files list.
constexpr std::int32_t FOLDER_TEXT_WIDTH = 472;

// std::tolower is undefined for negative values other than EOF, so the byte is made unsigned
// first. Bytes are taken one at a time, not as UTF-8 characters.
char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Compares without case first and falls back on the plain byte order for names equal in that
// respect. Distinct names thus do not count as equal, and the sorted order does not depend on the
// order the folder is read in.
bool lessNoCase(const std::string& a, const std::string& b) {
    const auto r = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [](char x, char y) { return lower(x) < lower(y); });
    if (r) return true;
    const bool same = std::equal(a.begin(), a.end(), b.begin(), b.end(),
                                 [](char x, char y) { return lower(x) == lower(y); });
    return same && a < b;  // names that differ only in case: a stable order
}

// Glob with * and ?, case-insensitive; iterative with one backtrack point.
bool globMatch(std::string_view name, std::string_view pattern) {
    std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the star and where it began, taking it as empty at first. A later star
            // replaces this one, as earlier stars need no second try.
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching resumes behind it.
            // For "ab.b" and "*b", the b at index 1 matches too early; the star then grows to
            // "ab." and the last b fits.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so what remains of the pattern may be stars alone: "a" does not match
    // "a?".
    return p == pattern.size();
}

// The two vectors hold the rows of the list boxes in the same order, so a row number is also an
// index into them. The request belongs to the caller and is written to when the dialog ends.
struct DialogData {
    FileDialogRequest* request = nullptr;
    std::string folder;
    std::string customPattern;  // a pattern typed into the name field
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

DialogData* dataOf(WindowHandle dialog) { return static_cast<DialogData*>(windowData(dialog)); }

// filterIndex counts from 1, combo box rows from 0. With three filters, 2 gives row 1, while 0 or
// 9 falls back to row 0.
std::int32_t typeIndex(const FileDialogRequest& r) {
    const auto count = std::int32_t(r.filters.size());
    return (r.filterIndex >= 1 && r.filterIndex <= count) ? r.filterIndex - 1 : 0;
}

std::string currentPatterns(WindowHandle dialog, const DialogData& d) {
    // A typed pattern outranks the chosen file type until it is cleared by a folder change or a
    // new type.
    if (!d.customPattern.empty()) return d.customPattern;
    const std::intptr_t sel = sendMessage(dialogItem(dialog, ID_TYPE), CB_GETCURSEL, 0, 0);
    const auto& filters = d.request->filters;
    // matchesFilePatterns takes this as every file, even a name without a dot.
    if (filters.empty()) return "*.*";
    const std::size_t i = sel >= 0 && std::size_t(sel) < filters.size() ? std::size_t(sel) : 0;
    return filters[i].patterns;
}

// The folder as shown: its tail when it is wider than the strip.
std::string shownFolder(const std::string& folder) {
    // Without a font nothing can be measured and the folder is shown whole.
    const std::unique_ptr<Font> font = Font::create(FACE, FONT_HEIGHT);
    if (font == nullptr || font->measure(folder) <= FOLDER_TEXT_WIDTH) return folder;
    // Bytes are dropped from the front until the rest fits behind the dots. The second loop then
    // skips continuation bytes, so the tail does not begin in the middle of a UTF-8 character.
    std::size_t from = 0;
    while (from < folder.size() && font->measure("..." + folder.substr(from)) > FOLDER_TEXT_WIDTH) ++from;
    while (from < folder.size() && (static_cast<unsigned char>(folder[from]) & 0xC0) == 0x80) ++from;
    return "..." + folder.substr(from);
}

// Needs the dialog's data attached and the type box filled, since currentPatterns asks that box
// for its selection.
void refill(WindowHandle dialog) {
    DialogData& d = *dataOf(dialog);
    const FolderListing listing = listFolder(d.folder, currentPatterns(dialog, d));
    // The names are kept as well as shown, because later commands bring a row number and look the
    // name up here.
    d.folders = listing.folders;
    d.files = listing.files;
    const WindowHandle folders = dialogItem(dialog, ID_FOLDERS);
    const WindowHandle files = dialogItem(dialog, ID_FILES);
    sendMessage(folders, LB_RESETCONTENT, 0, 0);
    sendMessage(files, LB_RESETCONTENT, 0, 0);
    for (const std::string& f : d.folders) sendMessage(folders, LB_ADDSTRING, 0, reinterpret_cast<MessageParam>(f.c_str()));
    for (const std::string& f : d.files) sendMessage(files, LB_ADDSTRING, 0, reinterpret_cast<MessageParam>(f.c_str()));
    setWindowText(dialogItem(dialog, ID_FOLDER_TEXT), shownFolder(d.folder).c_str());
}

void enterFolder(WindowHandle dialog, const std::string& folder) {
    DialogData& d = *dataOf(dialog);
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::path(folder), ec);
    // Resolves ".." and links, so going up from /home/a/music stores /home/a and not a path that
    // grows with each step. If resolving fails the path is kept as given.
    d.folder = ec ? folder : canonical.string();
    // A typed pattern holds for the folder it was typed in. It must be cleared before refill,
    // which would otherwise still list by it.
    d.customPattern.clear();
    refill(dialog);
}

void selectName(WindowHandle dialog) {
    const WindowHandle name = dialogItem(dialog, ID_NAME);
    (void)setFocus(name);
    // Selects the whole name, so that typing replaces it. The edit draws a selection while it has
    // the focus, which is why the focus is set first.
    sendMessage(name, EM_SETSEL, 0, MessageParam(-1));
}

void accept(WindowHandle dialog, const std::string& path) {
    DialogData& d = *dataOf(dialog);
    d.request->name = path;
    d.request->folder = d.folder;
    const std::intptr_t sel = sendMessage(dialogItem(dialog, ID_TYPE), CB_GETCURSEL, 0, 0);
    // Back to counting from 1, the reverse of typeIndex; no selection is reported as 1.
    d.request->filterIndex = sel >= 0 ? std::int32_t(sel) + 1 : 1;
    endDialog(dialog, IDOK);
}

// The dialog stays open: after the message the typed name is selected again for correction.
void refuse(WindowHandle dialog, const std::string& name, const char* why) {
    const std::string text = name + "\n" + why;
    (void)messageBox(dialog, text.c_str(), windowText(dialog).c_str(), MB_OK | MB_ICONWARNING);
    selectName(dialog);
}

// OK, Enter, or a double click on a file: judge what the name field holds.
void onOk(WindowHandle dialog) {
    DialogData& d = *dataOf(dialog);
    const WindowHandle folders = dialogItem(dialog, ID_FOLDERS);
    // With the focus in the folders list, OK opens the selected folder and does not look at the
    // name field. If no row is selected, the name is judged as usual.
    if (focusWindow() == folders) {
        const std::intptr_t row = sendMessage(folders, LB_GETCURSEL, 0, 0);
        if (row >= 0 && std::size_t(row) < d.folders.size()) {
            enterFolder(dialog, (fs::path(d.folder) / d.folders[std::size_t(row)]).string());
            return;
        }
    }
    std::string typed = windowText(dialogItem(dialog, ID_NAME));
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    while (!typed.empty() && typed.front() == ' ') typed.erase(typed.begin());
    // An empty name is ignored without a message and the dialog stays open.
    if (typed.empty()) return;
    // A wildcard name such as "*.txt" filters the lists instead of naming a file. With a slash in
    // it, the text is taken as a path.
    if (typed.find_first_of("*?") != std::string::npos && typed.find('/') == std::string::npos) {
        d.customPattern = typed;
        refill(dialog);
        selectName(dialog);
        return;
    }
    fs::path path(typed);
    // Expands "~" and "~/x", but not "~x". The slash is cut off with the tilde because joining an
    // absolute path would discard the home folder. If HOME is unset, the text goes on as a
    // relative name.
    if (typed.front() == '~' && (typed.size() == 1 || typed[1] == '/'))
        if (const char* home = std::getenv("HOME"); home != nullptr) path = fs::path(home) / typed.substr(typed.size() > 1 ? 2 : 1);
    // Relative names count from the folder shown, not from the process's current directory.
    if (path.is_relative()) path = fs::path(d.folder) / path;
    // Folds "." and ".." by text alone, without asking the disk: /a/b/../c becomes /a/c, so
    // parent_path below gives the real parent.
    path = path.lexically_normal();
    std::error_code ec;
    // A folder name is entered, not returned, when opening and when saving. The error code form
    // reports failure as false instead of throwing.
    if (fs::is_directory(path, ec)) {
        enterFolder(dialog, path.string());
        setWindowText(dialogItem(dialog, ID_NAME), "");
        selectName(dialog);
        return;
    }
    if (d.request->save) {
        // The file itself may be new, so saving requires just that its folder is there.
        if (!fs::is_directory(path.parent_path(), ec)) {
            refuse(dialog, typed, "The folder does not exist.");
            return;
        }
        accept(dialog, path.string());
        return;
    }
    // Without mustExist, a path to a missing file is accepted for opening too. A path that is
    // there but is no regular file is refused here like a missing one.
    if (d.request->mustExist && !fs::is_regular_file(path, ec)) {
        refuse(dialog, typed, "File not found.\nCheck the file name and try again.");
        return;
    }
    accept(dialog, path.string());
}

MessageResult fileDialogProc(WindowHandle dialog, std::uint32_t message, MessageParam first, MessageParam second) {
    if (message == WM_INITDIALOG) {
        // The pointer given to dialogBox arrives here. It is attached to the window before
        // anything else, as refill finds its data that way.
        auto* d = reinterpret_cast<DialogData*>(second);
        (void)setWindowData(dialog, d);
        const WindowHandle type = dialogItem(dialog, ID_TYPE);
        for (const FileFilter& f : d->request->filters) {
            const std::string row = f.description + " (" + f.patterns + ")";
            sendMessage(type, CB_ADDSTRING, 0, reinterpret_cast<MessageParam>(row.c_str()));
        }
        // Must come before refill, which lists by the selected type.
        sendMessage(type, CB_SETCURSEL, MessageParam(typeIndex(*d->request)), 0);
        refill(dialog);
        // The file the name field holds is the files list's row too.
        const std::string initial = windowText(dialogItem(dialog, ID_NAME));
        // Compares the exact name, including case. A name outside this listing leaves the list
        // without a selection.
        for (std::size_t row = 0; row < d->files.size(); ++row)
            if (d->files[row] == initial) sendMessage(dialogItem(dialog, ID_FILES), LB_SETCURSEL, MessageParam(row), 0);
        selectName(dialog);
        return 0;  // the name field has the focus
    }
    if (message != WM_COMMAND) return 0;
    DialogData* d = dataOf(dialog);
    if (d == nullptr) return 0;
    // The low 16 bits carry the control's id and the next 16 the notification code.
    const std::int32_t id = std::int32_t(first & 0xFFFF);
    const std::uint32_t code = std::uint32_t(first >> 16) & 0xFFFF;
    switch (id) {
        case IDOK:
            onOk(dialog);
            return 1;
        // Just the folder is handed back; name and filterIndex stay as the caller gave them.
        case IDCANCEL:
            // The next dialog starts where this one was left.
            d->request->folder = d->folder;
            endDialog(dialog, IDCANCEL);
            return 1;
        case ID_FOLDERS:
            if (code == LBN_DBLCLK) {
                const std::intptr_t row = sendMessage(dialogItem(dialog, ID_FOLDERS), LB_GETCURSEL, 0, 0);
                // The row may be ".."; it is joined to the folder like any other name and
                // enterFolder resolves it.
                if (row >= 0 && std::size_t(row) < d->folders.size())
                    enterFolder(dialog, (fs::path(d->folder) / d->folders[std::size_t(row)]).string());
            }
            return 1;
        case ID_FILES: {
            const std::intptr_t row = sendMessage(dialogItem(dialog, ID_FILES), LB_GETCURSEL, 0, 0);
            if (row < 0 || std::size_t(row) >= d->files.size()) return 1;
            // A single click fills in the name. On a double click this must come before onOk,
            // which reads the name from the field.
            setWindowText(dialogItem(dialog, ID_NAME), d->files[std::size_t(row)].c_str());
            if (code == LBN_DBLCLK) onOk(dialog);
            return 1;
        }
        case ID_TYPE:
            if (code == CBN_SELCHANGE) {
                // Otherwise a typed pattern would still outrank the type just chosen.
                d->customPattern.clear();
                refill(dialog);
            }
            return 1;
        default:
            (void)second;
            return 0;
    }
}

}  // namespace

// Tries the patterns between semicolons in turn, with spaces around them trimmed. "*.aa; *.bb"
// gives "*.aa" from offset 0 and "*.bb" from offset 5. Empty pieces match nothing, so an empty
// list gives false.
bool matchesFilePatterns(const std::string& name, const std::string& patterns) {
    std::size_t from = 0;
    while (from <= patterns.size()) {
        std::size_t to = patterns.find(';', from);
        if (to == std::string::npos) to = patterns.size();
        std::string_view one(patterns.data() + from, to - from);
        while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
        while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
        // "*.*" is taken as everything here, since globMatch would demand a dot in the name.
        if (one == "*.*" || one == "*") return true;
        if (!one.empty() && globMatch(name, one)) return true;
        from = to + 1;
    }
    return false;
}

// Folders are listed whatever the patterns say, so one can still move through them. If reading
// fails, what was gathered so far is returned, sorted, without an error.
FolderListing listFolder(const std::string& folder, const std::string& patterns) {
    FolderListing out;
    std::error_code ec;
    const fs::path base(folder);
    // True for /home but not for the root, which has no parent to go up to.
    if (base.has_relative_path()) out.folders.emplace_back("..");
    for (fs::directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Leaves out names with a leading dot, so no entry read from the disk can be mistaken for
        // the ".." added above.
        if (name.empty() || name.front() == '.') continue;
        // Kept apart from ec, which ends the loop: an entry whose type cannot be read is then
        // judged as a file and the listing goes on.
        std::error_code typeError;
        if (it->is_directory(typeError)) out.folders.push_back(name);
        else if (matchesFilePatterns(name, patterns)) out.files.push_back(name);
    }
    // Sorting starts behind "..", which keeps it as the first row.
    const auto first = out.folders.begin() + (out.folders.empty() || out.folders.front() != ".." ? 0 : 1);
    std::sort(first, out.folders.end(), lessNoCase);
    std::sort(out.files.begin(), out.files.end(), lessNoCase);
    return out;
}

namespace {
std::atomic<FileDialogResponder*> fileDialogResponder{nullptr};
}  // namespace

// The pointer is stored, not owned, so the responder must outlive its use. Null brings the dialog
// back.
void setFileDialogResponder(FileDialogResponder* responder) { fileDialogResponder.store(responder); }

bool runFileDialog(FileDialogRequest& request) {
    if (FileDialogResponder* responder = fileDialogResponder.load()) {
        const int answer = responder->answer(request);
        // A negative answer passes the request on to the real dialog; 1 counts as accepted, and 0
        // or another positive number as cancelled.
        if (answer >= 0) return answer == 1;
    }
    DialogData data;
    data.request = &request;
    std::error_code ec;
    // The caller's folder counts only while it still exists; otherwise the process's current
    // directory is the start.
    const bool lastKnown = !request.folder.empty() && fs::is_directory(request.folder, ec);
    fs::path start = lastKnown ? fs::path(request.folder) : fs::current_path(ec);
    std::string initialName = request.name;
    // Only a full path can change the starting folder. A relative name goes into the name field as
    // it is.
    if (!request.name.empty() && fs::path(request.name).is_absolute()) {
        const fs::path named(request.name);
        if (fs::is_directory(named, ec)) {
            start = named;
            initialName.clear();
        } else {
            // A file that is there is shown in its folder; a name that is
            // no file yet (a new song's) is offered in the folder last used.
            if (fs::exists(named, ec) || !lastKnown) start = named.parent_path();
            initialName = named.filename().string();
        }
    }
    // The parent of the given name may be missing as well, so the start falls back once more to a
    // folder that can be listed.
    if (!fs::is_directory(start, ec)) start = lastKnown ? fs::path(request.folder) : fs::current_path(ec);
    const fs::path canonical = fs::weakly_canonical(start, ec);
    data.folder = ec ? start.string() : canonical.string();

    // Held in a local because the template stores just the pointer; the same goes for initialName,
    // which the edit's entry points into.
    const std::string title = !request.title.empty() ? request.title : request.save ? "Save As" : "Open";
    const DialogControl controls[] = {
        {ControlKind::staticText, ID_LOOK_IN, "Look in:", {12, 12, 72, 28}, 0},
        {ControlKind::staticText, ID_FOLDER_TEXT, "", {76, 12, 76 + FOLDER_TEXT_WIDTH, 28}, 0},
        {ControlKind::staticText, ID_FOLDERS_LABEL, "Folders", {12, 36, 190, 52}, 0},
        {ControlKind::listBox, ID_FOLDERS, nullptr, {12, 54, 190, 290}, CS_TABSTOP},
        {ControlKind::staticText, ID_FILES_LABEL, "Files", {200, 36, 548, 52}, 0},
        {ControlKind::listBox, ID_FILES, nullptr, {200, 54, 548, 290}, CS_TABSTOP},
        {ControlKind::staticText, ID_NAME_LABEL, "File name:", {12, 305, 92, 321}, 0},
        {ControlKind::edit, ID_NAME, initialName.c_str(), {96, 301, 440, 323}, CS_TABSTOP | CS_AUTOSCROLL},
        {ControlKind::staticText, ID_TYPE_LABEL, "Files of type:", {12, 335, 92, 351}, 0},
        {ControlKind::comboBox, ID_TYPE, nullptr, {96, 331, 440, 353}, CS_TABSTOP},
        {ControlKind::pushButton, IDOK, request.save ? "Save" : "Open", {456, 300, 548, 324}, CS_DEFAULT_BUTTON},
        {ControlKind::pushButton, IDCANCEL, "Cancel", {456, 330, 548, 354}, 0},
    };
    DialogTemplate t;
    t.caption = title.c_str();
    t.rect = {0, 0, WIDTH, HEIGHT};
    t.style = DS_CAPTION | DS_BORDER | DS_CENTRE | DS_VISIBLE;
    t.controls = controls;
    t.fontFace = FACE;
    t.fontHeight = FONT_HEIGHT;
    // The dialog is modal, so data and the strings on this stack outlive it. IDOK comes from
    // accept alone; Cancel gives false.
    return dialogBox(t, request.owner, &fileDialogProc, reinterpret_cast<MessageParam>(&data)) == IDOK;
}

}  // namespace ui
