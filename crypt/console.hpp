#pragma once
#include <string>
#include <vector>

namespace varto::crypt {

// Standard input and output carry bytes, never translated line ends.
void UseBinaryStandardStreams();

// The program's arguments as UTF-8, without the program name.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace varto::crypt
