#pragma once
// Which entries of the upload root (RootDirUp) the UP cycle takes, for the
// cycle and for the connection check that tells what the cycle would do.
#include <string>
#include <vector>

namespace varto {

// Each folder, file or link of the root that is neither hidden nor a system
// entry, in the order the system gives them. Throws std::runtime_error
// "Cannot read directory <root>: <reason>".
std::vector<std::string> UploadRootEntries(const std::string& root);

// Whether UP sends from the entry at `path`: a folder that is no link. A link
// gets a log line of its own and a plain file has nothing to send.
bool SendsFrom(const std::string& path);

}  // namespace varto
