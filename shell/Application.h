#pragma once
// The program's skeleton: the application object whose three operations
// start, run and end the program, the entry that calls them, and the
// program-wide services of message boxes (ApplicationServices.h), the
// program folder and the start-up file.
//
// Start-up (init) brings the subsystems to life in a fixed order that later
// steps rely on (the settings are applied only once the players, the plug-in
// system and the track interface exist); exit tears them down in the mirror
// order. A failed start shows its message, tears down what it set up and
// makes the program end with a non-zero exit code.
//
// Threads: init, run and exit on the UI thread (the thread that calls
// runApplication). The message boxes may be shown from any thread.
// Ownership: the Application owns the main window, the command target, the
// start-up event and the one block of the start-up singletons.

#include "core/BlockAllocator.h"
#include "core/Event.h"
#include "shell/commands/ApplicationServices.h"
#include "shell/MainWindow.h"
#include "shell/commands/UserCommand.h"

#include <cstdint>
#include <span>
#include <string>

class PluginSystem;
class SamplePool;

class AppBase {
public:
    virtual ~AppBase() = default;
    // The base answers true.
    [[nodiscard]] virtual bool init(std::uintptr_t instance, std::uintptr_t previousInstance, const char* commandTail,
                                    std::int32_t showCommand);
    // The message loop until the quit message; returns its exit code.
    [[nodiscard]] virtual int run();
    virtual void exit() {}
};

class Application final : public AppBase {
public:
    static constexpr std::size_t PATH_LIMIT = 260;

    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    [[nodiscard]] bool init(std::uintptr_t instance, std::uintptr_t previousInstance, const char* commandTail,
                            std::int32_t showCommand) override;
    void exit() override;

    // The tail (the first argument, as the shell split it) is the start-up
    // file. The current directory is left alone: the program folder is the
    // executable's.
    void parseCommandLine(const char* tail);

    std::uintptr_t instance = 0;
    std::uintptr_t previousInstance = 0;
    std::string commandLine;
    std::int32_t showCommand = 0;
    BlockAllocator blocks;
    std::string firstArgument;
    std::string startupFile;
    bool hasStartupFile = false;
    MainWindow mainWindow;
    CommandTarget target;
    Event startupEvent;
    std::string programFolder;
    // Start-up could not be completed after init had returned (no usable
    // skin): the program ends with status 1.
    bool startFailed = false;

private:
    [[nodiscard]] bool makeSingletons();
    void freeSingletons();
    [[nodiscard]] bool createMainWindow();

    SamplePool* samplePoolPiece = nullptr;
    PluginSystem* pluginSystemPiece = nullptr;
    bool layerStarted = false;
    bool singletonsMade = false;
};

// The application (the one that exists; null outside its lifetime in tests).
[[nodiscard]] Application* getApplication();

// The entry: stores the arguments (argv[1..] become the command tail), runs
// init, run and exit; returns run's result, or 1 when the start failed.
[[nodiscard]] int runApplication(Application& app, std::span<const char* const> arguments);

// The start-up file, once (empty afterwards and when there is none).
[[nodiscard]] std::string takeStartupFile();
// The program folder (the executable's directory), into a buffer of at least 260 bytes.
void getAppDirectory(char* buffer);
