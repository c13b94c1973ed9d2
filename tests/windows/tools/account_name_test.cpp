// The setup program's service account names as the account lookup gets
// them. Wine's lookup ignores the domain, so only the mapping itself can be
// shown here.
#include <gtest/gtest.h>

#include <string>

#include "setup/account_name.hpp"

namespace varto::setup {
namespace {

TEST(AccountNameForLookupTest, OnlyTheLocalFormNamesTheComputer) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* lookedUp;
  };
  const Case cases[] = {
      {L"varto", L"varto"},
      {L".\\varto", L"PC-7\\varto"},
      {L"PC-7\\varto", L"PC-7\\varto"},
      {L"FIRMA\\varto", L"FIRMA\\varto"},
      {L"varto@firma.cz", L"varto@firma.cz"},
      {L".varto", L".varto"},
      {L"..\\varto", L"..\\varto"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccountNameForLookup(c.typed, L"PC-7"), c.lookedUp) << "typed: " << c.typed;
  }
}

}  // namespace
}  // namespace varto::setup

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
