#pragma once
// A shared library loaded at run time by absolute path (the encoder library,
// plug-ins). Closing, or destroying the object, drops this reference; the
// system unloads the library when no reference is left.
//
// Not shared between threads: each object is used by one thread at a time.
// Owns its handle; movable, not copyable.

#include <string>

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at an absolute path; a relative path is refused so that
    // no search through the current directory or the library path happens.
    // Closes a library this object held before.
    [[nodiscard]] bool open(const std::string& absolutePath);
    void close();
    [[nodiscard]] bool isOpen() const { return handle != nullptr; }

    // Address of an exported symbol, null when absent or when nothing is open.
    [[nodiscard]] void* symbol(const char* name) const;

    // Whether the library at this path is loaded in the process right now
    // (by anyone), without loading it.
    [[nodiscard]] static bool isLoaded(const std::string& absolutePath);

    // Text of the last load failure on this thread (for diagnostics only).
    [[nodiscard]] static std::string lastError();

private:
    void* handle = nullptr;
};
