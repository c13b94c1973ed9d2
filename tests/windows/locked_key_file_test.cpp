/*
 * Holds a key file open without sharing and loads settings that name it. The path goes into a test
 * store, LoadSettings reads the store, and the failure has to come out as a SettingsError naming
 * the file.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "common/base/path_helpers.hpp"
#include "common/base/utf8_path.hpp"
#include "common/config/load_settings.hpp"
#include "common/config/setting_names.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/config_store.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto {
namespace {

// Any report to this sink fails the test, so the thrown error has to be the only sign of the held
// file.
class IgnoringSink final : public EventSink {
 public:
  void ReportError(const std::string& message) override { ADD_FAILURE() << message; }
  void ReportWarning(const std::string& message) override { ADD_FAILURE() << message; }
};

TEST(LoadSettingsOnWindows, KeyFileHeldOpenByAnotherProgramCannotBeOpened) {
  const std::string path = test::MakeScratchDirectory() + kPathSeparator + "down.key";
  // The temporary stream closes at the end of this statement; were it still open, the exclusive
  // open below would fail.
  std::ofstream(Utf8Path(path)) << "anything\n";
  // Another program holds the file with no sharing at all.
  const win::UniqueFileHandle holder(::CreateFileW(win::ToWide(path).c_str(), GENERIC_READ, 0,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.Valid());
  const auto store = test::ConfigStore::Create();
  store->SetString(setting::kKeyFileDown, path);
  IgnoringSink sink;
  Settings settings;
  std::string servicePath;
  try {
    LoadSettings(store->Opener(), sink, settings, servicePath);
    FAIL() << "no error";
  } catch (const SettingsError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
  }
  // The setting is already in the list when the key file fails to open, so the caller still sees
  // it after the exception.
  EXPECT_EQ(settings, Settings{"KeyFileDown=" + path});
}

}  // namespace
}  // namespace varto
