/*
 * Zeroes memory with a call the compiler may not remove.
 */
#include <windows.h>

#include "common/base/secure_wipe.hpp"

namespace varto {

void SecureWipe(void* data, std::size_t size) { ::SecureZeroMemory(data, size); }

}  // namespace varto
