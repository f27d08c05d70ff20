// The program's entry: the one application object, started with the
// process's arguments.
#include "core/ThreadRegistry.h"
#include "editors/BuiltinEditors.h"
#include "shell/Application.h"

#include <span>

int main(int argc, char** argv)
{
    // The registry outlives every thread object, the application's included.
    (void)ThreadRegistry::instance();
    registerBuiltinEditors();
    static Application application;
    return runApplication(application, std::span<const char* const>(argv, std::size_t(argc)));
}
