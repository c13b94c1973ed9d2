#pragma once
// Local file steps that both transfer cycles take. Each failure throws
// std::runtime_error with a text that names the path.
#include <cstdio>
#include <string>
#include <string_view>

#include "common/files/staged_file.hpp"

namespace varto {

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Deletes a file when one is there; false when none was or it stays.
bool DeleteLocalFile(const std::string& path);

// "Cannot create directory <path>: <reason>"
void CreateDirectories(const std::string& path);

// Writes all bytes: "Cannot write file <path>: <reason>".
void WriteBytes(std::FILE* file, std::string_view bytes, const std::string& path);

// Closes the file, reporting a failure of the last writes.
void CloseFile(UniqueFile file, const std::string& path);

}  // namespace varto
