/*
 * Checks that an error given to the sink also reaches standard error, as one prefixed line.
 */
#include "platform/posix/syslog_event_sink.hpp"

#include <gtest/gtest.h>

namespace varto {
namespace {

TEST(SyslogEventSink, ReportsOnStandardErrorToo) {
  SyslogEventSink sink;
  testing::internal::CaptureStderr();
  // The "% d" would be taken for a conversion if the text served as a printf format.
  sink.ReportError("Key file /etc/ftpvarto/down.key cannot be deciphered: 50% done");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ftpvarto: Key file /etc/ftpvarto/down.key cannot be deciphered: 50% done\n");
}

}  // namespace
}  // namespace varto
