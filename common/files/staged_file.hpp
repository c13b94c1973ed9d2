#pragma once
// Files staged in the temporary directory. Outside input names them, so they
// are opened without following a link planted under that name.
#include <cstdio>
#include <memory>
#include <string>

namespace varto {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

enum class StagedAccess { Write, Read };

// Write creates or empties the file (owner-only access); Read opens an
// existing one. Both refuse a link. Throws std::runtime_error naming the path.
UniqueFile OpenStagedFile(const std::string& path, StagedAccess access);

}  // namespace varto
