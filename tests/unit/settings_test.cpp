/*
 * Checks the lookup of "Name=value" lines by GetSetting and HasSetting, side by side on one list.
 */
#include "common/config/settings.hpp"

#include <gtest/gtest.h>

namespace varto {
namespace {

const Settings kSettings = {"Root=C:\\Data=1\\", "no equals line", "UpHost=first",
                            "uphost=second",     "Empty=",         "=nameless"};

TEST(GetSetting, FindsFirstLineByNameWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* value;
    bool present;
  };
  // The first "=" ends the name, so Root keeps the later one in its value. An empty value and a
  // missing name both read as "", and only HasSetting tells them apart.
  for (const Case& c :
       {Case{"Root", "C:\\Data=1\\", true}, Case{"UPHOST", "first", true}, Case{"Empty", "", true},
        Case{"no equals line", "", false}, Case{"Missing", "", false}, Case{"", "nameless", true},
        Case{"UpHos", "", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetSetting(kSettings, c.name), c.value);
    EXPECT_EQ(HasSetting(kSettings, c.name), c.present);
  }
}

}  // namespace
}  // namespace varto
