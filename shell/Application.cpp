#include "shell/Application.h"

#include "core/Thread.h"
#include "engine/BoxPreview.h"
#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/window/WindowLayer.h"
#include "resources/ProgramPictures.h"
#include "resources/StringTable.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/dialogs/CommandLine.h"
#include "shell/controls/Cursors.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/commands/MouseTracker.h"
#include "shell/dialogs/Options.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/controls/UiRefreshTimer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

Application* theApplication = nullptr;
// exit() runs: the destructors of statics follow, while threads may still run.
std::atomic<bool> processEnding{false};
void noteProcessEnding() { processEnding.store(true); }
CommandTarget noTarget;

constexpr std::uint32_t STARTUP_WAIT_STEP_MS = 50;
constexpr std::size_t ALERT_TEXT_LIMIT = 255;

template <typename T> T* construct(void* piece) { return piece != nullptr ? new (piece) T() : nullptr; }
template <typename T> void destroy(T* object)
{
    if (object != nullptr)
        object->~T();
}

}  // namespace

bool AppBase::init(std::uintptr_t, std::uintptr_t, const char*, std::int32_t) { return true; }

int AppBase::run()
{
    ui::Message message;
    while (ui::getMessage(&message)) {
        ui::translateMessage(message);
        (void)ui::dispatchMessage(message);
    }
    return int(message.first);
}

Application::Application()
{
    theApplication = this;
}

Application::~Application()
{
    // The process ends by an exit() from elsewhere, not after the orderly
    // exit: the output and timer threads still use what a teardown would
    // free, so everything is left to the end of the process.
    if (layerStarted && processEnding.load()) {
        if (theApplication == this)
            theApplication = nullptr;
        return;
    }
    mainWindow.splash.hide();
    if (mainWindow.handle != ui::WindowHandle::none && ui::isWindow(mainWindow.handle))
        (void)ui::destroyWindow(mainWindow.handle);
    freeSingletons();
    if (theApplication == this)
        theApplication = nullptr;
}

Application* getApplication() { return theApplication; }

CommandTarget& commandTarget() { return theApplication != nullptr ? theApplication->target : noTarget; }

void Application::parseCommandLine(const char* tail)
{
    firstArgument.clear();
    startupFile.clear();
    hasStartupFile = false;
    if (tail == nullptr || *tail == '\0')
        return;
    // The tail is the first argument as the shell split it: taken whole.
    firstArgument = tail;
    startupFile = firstArgument;
    hasStartupFile = !startupFile.empty();
}

bool Application::makeSingletons()
{
    traceStep("singletons");
    blocks.request(sizeof(MouseTracker));
    blocks.request(sizeof(SkinUi));
    blocks.request(sizeof(TrackInterface));
    blocks.request(sizeof(PluginSystem));
    blocks.request(sizeof(SamplePool));
    blocks.request(sizeof(FileBrowserList));
    if (traceFailStep("singletons") || !blocks.commit()) {
        blocks.release();
        return false;
    }
    // Handed out in the reverse order of the requests.
    setFileBrowserList(construct<FileBrowserList>(blocks.take()));
    void* pool = blocks.take();
    pluginSystemPiece = construct<PluginSystem>(blocks.take());
    setPluginSystem(pluginSystemPiece);
    setTrackInterface(construct<TrackInterface>(blocks.take()));
    setSkinUi(construct<SkinUi>(blocks.take()));
    setMouseTracker(construct<MouseTracker>(blocks.take()));
    samplePoolPiece = construct<SamplePool>(pool);
    singletonsMade = true;
    return true;
}

void Application::freeSingletons()
{
    if (!singletonsMade)
        return;
    destroy(samplePoolPiece);
    samplePoolPiece = nullptr;
    destroy(mouseTracker());
    setMouseTracker(nullptr);
    destroy(skinUi());
    setSkinUi(nullptr);
    destroy(trackInterface());
    setTrackInterface(nullptr);
    destroy(fileBrowserList());
    setFileBrowserList(nullptr);
    // Last: the others may still ask for it while they go (it is shut down by now).
    setPluginSystem(nullptr);
    destroy(pluginSystemPiece);
    pluginSystemPiece = nullptr;
    blocks.release();
    singletonsMade = false;
}

bool Application::createMainWindow()
{
    traceStep("createMainWindow");
    const ui::Size desktop = ui::desktopSize();
    const std::int32_t x = desktop.width / 2 - SKIN_WINDOW_WIDTH / 2;
    const std::int32_t y = desktop.height / 2 - SKIN_WINDOW_HEIGHT / 2;
    const std::string title(loadString(STR_WINDOW_TITLE));
    ui::WindowSpec spec;
    spec.title = title.c_str();
    spec.style = ui::WS_MAIN | ui::WS_ACCEPTFILES;
    spec.rect = ui::Rect{x, y, x + SKIN_WINDOW_WIDTH, y + SKIN_WINDOW_HEIGHT};
    spec.proc = &Window::windowProc;
    spec.createParam = &mainWindow;
    return ui::createWindow(spec) != ui::WindowHandle::none;
}

bool Application::init(std::uintptr_t instanceHandle, std::uintptr_t previous, const char* tail, std::int32_t show)
{
    instance = instanceHandle;
    previousInstance = previous;
    startFailed = false;
    showCommand = show;
    commandLine = tail != nullptr ? tail : "";
    traceStep("parseCommandLine");
    parseCommandLine(tail);

    static const bool endingNoted = std::atexit(&noteProcessEnding) == 0;
    (void)endingNoted;
    if (!ui::startWindowLayer()) {
        std::fprintf(stderr, "marvane: the window system cannot be started\n");
        return false;
    }
    layerStarted = true;
    if (!makeSingletons())
        return false;
    createDirtyRegions();
    (void)mainWindow.splash.show(ui::WindowHandle::none);
    programFolder = ::programFolder();
    installShellHosts();

    traceStep("SamplePool::init");
    if (SamplePool* pool = samplePoolPiece) {
        pool->setHost(&shellSampleHost());
        (void)pool->init();
    }

    if (!Options::init(0)) {
        (void)showAlert(STR_ALERT_CAPTION, STR_INIT_SETTINGS_FAILED, ui::MB_OK);
        return false;
    }

    traceStep("resources");
    (void)loadProgramCursors();
    ProgramPicture icon;
    if (loadProgramPicture(RES_ICON, icon))
        (void)ui::setAppIcon(icon.pixels.data(), icon.width, icon.height);

    // The players open their outputs with the window and again with the
    // settings' mix-buffer length: one failing device gives one box.
    DeviceAlertGroup outputsOpening;
    if (!createMainWindow()) {
        (void)showAlert(STR_ALERT_CAPTION, STR_INIT_MAIN_WINDOW_FAILED, ui::MB_OK);
        return false;
    }
    target.mainWindow = ui::toParam(mainWindow.handle);
    target.instance = instance;
    target.startupEvent = &startupEvent;
    if (SkinUi* skin = skinUi())
        skin->invalidateRect(ui::Rect{0, 0, skin->windowWidth, skin->windowHeight});

    Options::load();
    Options::broadcast();
    // Normally signalled already; a worker that sends meanwhile is served.
    while (!ui::waitServingMessages([this] { return startupEvent.wait(0); }, STARTUP_WAIT_STEP_MS)) {
    }
    if (!ui::isWindow(mainWindow.handle)) {
        // No skin could be loaded: the window is gone and the program ends.
        traceStep("init window gone");
        return true;
    }
    setCurrentThreadPriority(THREAD_PRIORITY_NORMAL);
    (void)ui::showWindow(mainWindow.handle, ui::SW_SHOW);
    traceStep("init done");
    return true;
}

void Application::exit()
{
    traceStep("Application::exit");
    mainWindow.splash.hide();
    stopUiRefreshTimer();
    // A song thread that asks for a message box or dialog now gets Cancel.
    ui::cancelModalRequests();
    songFileThreads().waitForEnd();
    Options::free();
    // The preview renders the current song's box through the plug-in
    // system's current effect: it is silenced before either goes.
    stopBoxPreview();
    shutdownTrackInterface();
    traceStep("shutdownPluginSystem");
    shutDownEnvelopePanel();
    if (pluginSystem().isSetUp()) {
        // The panel's objects and buffers go while its effect's controls still exist.
        closeEffectView(pluginSystem().currentEffect());
        pluginSystem().shutDown();
    }
    // Made with the plug-in system, deleted after it: the player, then the source.
    deleteBoxPreview();
    traceStep("deletePlayers");
    deletePlayers();
    releaseRowSounds();
    traceStep("SamplePool::shutdown");
    if (samplePoolPiece != nullptr && SamplePool::instance() == samplePoolPiece)
        samplePoolPiece->shutdown();
    shutdownTrays();
    if (SkinUi* skin = skinUi())
        skin->shutdown();
    deleteDirtyRegions();
    removeShellHosts();
    if (layerStarted) {
        if (mainWindow.handle != ui::WindowHandle::none && ui::isWindow(mainWindow.handle))
            (void)ui::destroyWindow(mainWindow.handle);
        releaseProgramCursors();
        ui::stopWindowLayer();
        layerStarted = false;
    }
    target = CommandTarget{};
    freeSingletons();
}

int runApplication(Application& app, std::span<const char* const> arguments)
{
    const std::string tail = startupFileFromArguments(arguments.size() > 1 ? arguments.subspan(1)
                                                                            : std::span<const char* const>{});
    if (!app.init(0, 0, tail.c_str(), ui::SW_SHOWDEFAULT)) {
        // What was set up is taken down again; the failure shows in the exit code.
        app.exit();
        return 1;
    }
    const int result = app.run();
    app.exit();
    return app.startFailed ? 1 : result;
}

std::string takeStartupFile()
{
    Application* app = theApplication;
    if (app == nullptr || !app->hasStartupFile)
        return {};
    traceStep("takeStartupFile");
    app->hasStartupFile = false;
    std::string file = std::move(app->startupFile);
    app->startupFile.clear();
    return file;
}

void getAppDirectory(char* buffer)
{
    if (buffer == nullptr)
        return;
    const std::string folder = theApplication != nullptr ? theApplication->programFolder : ::programFolder();
    const std::size_t length = folder.size() < Application::PATH_LIMIT - 1 ? folder.size() : Application::PATH_LIMIT - 1;
    std::memcpy(buffer, folder.data(), length);
    buffer[length] = '\0';
}

std::int32_t showAlertWithText(std::uint32_t captionId, std::uint32_t textId, std::uint32_t style,
                               const std::string& prefix)
{
    std::string text = prefix + std::string(loadString(textId));
    if (text.size() > ALERT_TEXT_LIMIT)
        text.resize(ALERT_TEXT_LIMIT);
    const std::string caption(loadString(captionId));
    traceStep("alert: " + caption + ": " + text);
    const ui::WindowHandle owner =
        theApplication != nullptr && ui::isWindow(theApplication->mainWindow.handle) ? theApplication->mainWindow.handle
                                                                                    : ui::WindowHandle::none;
    // The box waits for the user (and, from a worker, for the UI thread): no
    // level of the UI lock stays held meanwhile.
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return ui::messageBox(owner, text.c_str(), caption.c_str(), style);
    CriticalSectionRelease released(skin->lock);
    return ui::messageBox(owner, text.c_str(), caption.c_str(), style);
}

std::int32_t showAlert(std::uint32_t captionId, std::uint32_t textId, std::uint32_t style)
{
    return showAlertWithText(captionId, textId, style, std::string());
}

ui::Surface* mainWindowBackBuffer()
{
    return theApplication != nullptr ? theApplication->mainWindow.backBuffer() : nullptr;
}
