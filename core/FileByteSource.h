#pragma once

// A file opened for binary reading as a ByteSource. Its size is taken once
// when opened. One thread at a time; the object owns the open file.

#include "core/ByteSource.h"

#include <cstdio>
#include <string>

class FileByteSource final : public ByteSource {
public:
    FileByteSource() = default;
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    // Opens an absolute path; false when it cannot be opened or measured.
    [[nodiscard]] bool open(const std::string& path);
    void close();
    [[nodiscard]] bool isOpen() const { return file != nullptr; }

    [[nodiscard]] std::uint64_t size() const override { return length; }
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    std::FILE* file = nullptr;
    std::uint64_t length = 0;
    std::uint64_t filePosition = 0;   // where the stream stands, to avoid needless seeks
};
