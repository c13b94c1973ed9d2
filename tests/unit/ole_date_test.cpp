/*
 * Checks the conversion of a LocalTime to an OLE date, a double that counts days from 30.12.1899
 * with the time of day as the fraction, and the bytes it is stored as.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/base/ole_date.hpp"

namespace varto {
namespace {

// Expected values worked out apart from this code (days from 30.12.1899).
TEST(OleDate, TwentyMinutesBeforeRollsBackDayMonthAndYear) {
  struct Case {
    const char* shown;
    LocalTime now;
    double expected;
  };
  // 1 March 2024 00:10 less 20 minutes is 29 February 23:50: day 45351 and 1430/1440 = 0.99305 of
  // a day.
  for (const Case& c : {
           Case{"1 March, leap year", {2024, 3, 1, 0, 10, 0, 0}, 45351.993055555555},
           Case{"1 March, common year", {2023, 3, 1, 0, 10, 0, 0}, 44985.993055555555},
           Case{"1 January", {2024, 1, 1, 0, 5, 0, 0}, 45291.989583333336},
           Case{"same day, milliseconds kept", {2024, 6, 3, 14, 5, 30, 250}, 45446.573266782405},
       }) {
    SCOPED_TRACE(c.shown);
    EXPECT_DOUBLE_EQ(OleDateMinutesBefore(c.now, 20), c.expected);
  }
}

TEST(OleDate, EpochAndStoredBytes) {
  EXPECT_DOUBLE_EQ(OleDate({1899, 12, 30, 0, 0, 0, 0}), 0.0);
  // One whole day after the start and noon, so 1 + 0.5.
  EXPECT_DOUBLE_EQ(OleDate({1899, 12, 31, 12, 0, 0, 0}), 1.5);
  const auto bytes = OleDateBytes(45351.993055555555);
  std::string hex;
  for (const unsigned char byte : bytes) {
    const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  // The bytes are those of the IEEE double 0x40E624FFC71C71C7, lowest first.
  EXPECT_EQ(hex, "c7711cc7ff24e640");
}

}  // namespace
}  // namespace varto
