#pragma once
// What the shared tests need from the platform they run on.
#include <string>

namespace varto::test {

void SetEnvironmentValue(const std::string& name, const std::string& value);

// A new empty directory of the test run (UTF-8 path, no trailing separator).
std::string MakeScratchDirectory();

// The path of the running test program.
std::string TestProgramPath();

}  // namespace varto::test
