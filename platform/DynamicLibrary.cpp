/*
 * Keeps at most one dlopen handle per object: open and move assignment release the old one through
 * close before taking another, and a null handle means nothing is held.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

DynamicLibrary::~DynamicLibrary()
{
    close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle(std::exchange(other.handle, nullptr))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

bool DynamicLibrary::open(const std::string& absolutePath)
{
    close();
    if (absolutePath.empty() || absolutePath.front() != '/') {
        return false;
    }
    // RTLD_NOW resolves undefined functions here, so a missing one fails the open and not a later
    // call.
    handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr;
}

void DynamicLibrary::close()
{
    if (handle != nullptr) {
        dlclose(handle);
        handle = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name) const
{
    if (handle == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(handle, name);
}

bool DynamicLibrary::isLoaded(const std::string& absolutePath)
{
    if (absolutePath.empty() || absolutePath.front() != '/') {
        return false;
    }
    // RTLD_NOLOAD gives a handle only if the library is already loaded; that handle counts as a
    // reference, so it is dropped below.
    void* h = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        return false;
    }
    dlclose(h);
    return true;
}

std::string DynamicLibrary::lastError()
{
    // dlerror clears the error it returns, so a second call in a row gives an empty string.
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string();
}
