// Start-up time: from process start to the first presented frame of the
// program (plug-in folder scanned, settings applied, the skin painted), as a
// multiple of starting and ending an empty SDL program (the window layer
// alone: one window, one presented frame) on the same machine in the same
// run. Target: within 3x. The time of a child runs from its spawn to the
// moment it presented that frame (what it does afterwards, ending, is not counted).
//
// Each figure is a fresh child process of this executable, so process start,
// library loading and SDL's own start are in both.
#include "core/ThreadRegistry.h"
#include "platform/ProgramFolder.h"
#include "platform/window/WindowLayer.h"
#include "shell/Application.h"
#include "shell/commands/ShellTrace.h"
#include "shell/commands/UserCommand.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

constexpr const char* CHILD_FLAG = "--startup-child=";

// The child notes when its first frame was presented (steady clock, shared
// by the processes of one machine) in the file the parent names.
void stampFirstFrame()
{
    const char* path = std::getenv("MARVANE_BENCH_STAMP");
    if (path == nullptr)
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    if (FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fclose(file);
    }
}

// The empty program: the window layer, one window, its first frame presented.
int emptyProgram()
{
    if (!ui::startWindowLayer())
        return 2;
    ui::WindowSpec spec;
    spec.title = "empty";
    spec.style = ui::WS_MAIN | ui::WS_VISIBLE;
    spec.rect = ui::Rect{0, 0, 800, 600};
    const ui::WindowHandle window = ui::createWindow(spec);
    (void)ui::invalidateRect(window, nullptr, false);
    ui::Message message;
    while (ui::getMessage(&message)) {
        if (message.code == ui::WM_PAINT) {
            ui::PaintInfo paint;
            if (ui::beginPaint(window, &paint)) {
                paint.surface->fillRect(paint.rect, 0x202020);
                ui::endPaint(window, paint);
                stampFirstFrame();
            }
            break;
        }
        (void)ui::dispatchMessage(message);
    }
    ui::stopWindowLayer();
    return 0;
}

// Ends the program at its first presented frame.
class FirstFrame final : public ShellTraceSink {
public:
    void step(std::string_view name) override
    {
        // MARVANE_BENCH_STEPS=1 prints when each start-up step began (ms after the child's start).
        if (printSteps)
            std::fprintf(stderr, "%8.1f ms  %.*s\n",
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count(),
                         int(name.size()), name.data());
        if (name == "MainWindow::painted" && !seen) {
            stampFirstFrame();
            seen = true;
            (void)ui::postMessage(ui::mainWindow(), MSG_CLOSE_NOW, 0, 0);
        }
    }
    bool seen = false;
    bool printSteps = std::getenv("MARVANE_BENCH_STEPS") != nullptr;
    std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
};

int marvaneProgram()
{
    (void)ThreadRegistry::instance();
    if (const char* folder = std::getenv("MARVANE_BENCH_FOLDER"))
        setProgramFolder(folder);
    FirstFrame firstFrame;
    installShellTrace(&firstFrame);
    int result = 0;
    {
        Application app;
        const char* arguments[] = {"marvane"};
        result = runApplication(app, arguments);
    }
    installShellTrace(nullptr);
    return firstFrame.seen ? result : 3;
}

// Runs this executable as a child in the given mode; seconds from its spawn
// to its first presented frame, negative on failure.
double timeChild(const char* mode, const std::string& stamp)
{
    std::filesystem::remove(stamp);
    const std::string flag = std::string(CHILD_FLAG) + mode;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, const_cast<char*>(flag.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0)
        return -1.0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    long long presented = 0;
    FILE* file = std::fopen(stamp.c_str(), "r");
    if (file == nullptr)
        return -1.0;
    const bool read = std::fscanf(file, "%lld", &presented) == 1;
    std::fclose(file);
    if (!read)
        return -1.0;
    const auto spawned = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    return double(presented - spawned) * 1e-9;
}

void BM_StartupToFirstFrame(benchmark::State& state)
{
    // A program folder of its own with a Plugins folder to scan.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("marvane-startup-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Plugins");
    std::filesystem::create_directories(folder / "System");
    setenv("MARVANE_BENCH_FOLDER", folder.c_str(), 1);
    const std::string stamp = (folder / "first-frame").string();
    setenv("MARVANE_BENCH_STAMP", stamp.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    double empty = 0.0;
    double marvane = 0.0;
    for (auto _ : state) {
        const double e = timeChild("empty", stamp);
        const double m = timeChild("marvane", stamp);
        if (e < 0.0 || m < 0.0) {
            state.SkipWithError("a child program failed");
            break;
        }
        empty += e;
        marvane += m;
    }
    std::filesystem::remove_all(folder);
    const double runs = double(state.iterations());
    if (runs > 0.0 && empty > 0.0) {
        state.counters["empty_sdl_ms"] = 1000.0 * empty / runs;
        state.counters["marvane_ms"] = 1000.0 * marvane / runs;
        state.counters["ratio"] = marvane / empty;  // target: 3 or less
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], CHILD_FLAG, std::strlen(CHILD_FLAG)) == 0) {
        const std::string mode = argv[1] + std::strlen(CHILD_FLAG);
        return mode == "empty" ? emptyProgram() : mode == "marvane" ? marvaneProgram() : 4;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
