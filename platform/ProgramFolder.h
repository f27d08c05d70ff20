#pragma once
// The program folder: the directory that holds the running executable. Every
// file the program keeps next to itself (encoder libraries, plug-ins, settings)
// is found from here by absolute path, never through the current directory.
//
// Any thread may call both functions; the value is guarded by a lock.
// Tests point the folder elsewhere with setProgramFolder.

#include <string>

// Absolute path of the executable's directory, without a trailing '/'.
// Empty only when the executable's path cannot be read.
[[nodiscard]] std::string programFolder();

// Replaces the folder programFolder returns; an empty text goes back to the
// executable's own directory.
void setProgramFolder(std::string folder);
