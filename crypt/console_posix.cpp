/*
 * Hands arguments on unconverted; POSIX streams translate no line ends.
 */
#include "crypt/console.hpp"

namespace varto::crypt {

void UseBinaryStandardStreams() {}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace varto::crypt
