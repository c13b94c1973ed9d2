#include "tests/unit/planted_things.hpp"

namespace varto::test {

// Wine 8 makes no symbolic link (CreateSymbolicLinkW succeeds and leaves
// nothing), has no FIFO in the file system and keeps no owner given through
// the Windows API; a file of another account is planted through the FTP
// server's account in the servers' tests instead.
std::vector<PlantedThing> PlatformPlantedThings() { return {}; }

}  // namespace varto::test
