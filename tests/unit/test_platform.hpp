#pragma once
// What the shared tests need from the platform they run on.
#include <string>

namespace varto::test {

void SetEnvironmentValue(const std::string& name, const std::string& value);

// A new empty directory of the test run (UTF-8 path, no trailing separator).
std::string MakeScratchDirectory();

// The same on another file system than MakeScratchDirectory's, reached
// without mounting; empty when there is none.
std::string MakeScratchDirectoryElsewhere();

// A path of the Linux host (where the test servers keep their files) as
// the test program reaches it: Wine sees the host's root as drive Z:.
std::string HostPath(const std::string& linuxPath);

// The path of the running test program.
std::string TestProgramPath();

// The socket error code of a TCP connection that nothing accepts.
int ConnectionRefusedCode();

// Makes the entry hidden as the platform sees it: the hidden attribute on
// Windows; on Linux its name, which begins with a dot, already does.
void MarkHidden(const std::string& path);

}  // namespace varto::test
