/*
 * Writes a judged report as one JSON object ended by a newline: the overall code, level and
 * summary line, then an array with one object per direction. Direction builds these objects, and
 * Raw puts the array in as finished JSON.
 */
#include "common/base/json_object.hpp"
#include "common/check/check_report.hpp"
#include "common/check/status_report_print.hpp"

namespace varto {
namespace {

std::string Direction(const DirectionStatusReport& direction) {
  const DirectionStatusInput& input = direction.input;
  JsonObject object;
  object.Text("mode", input.mode)
      .Number("exitCode", direction.exitCode)
      .Text("status", StatusLevelName(direction.exitCode))
      .Text("reason", direction.reason)
      .Number("warnAfterSeconds", input.limits.warnAfter.count())
      .Number("critAfterSeconds", input.limits.critAfter.count());
  // An unknown age drops its member, whereas a missing last cycle is written as null below, so
  // readers must allow for both.
  if (direction.sinceSuccess) object.Number("secondsSinceSuccess", direction.sinceSuccess->count());
  // Parsed strictly, the members are ours: written as the file has them.
  if (input.status) {
    object.Raw("lastCycle", CycleStatusJson(*input.status));
  } else {
    object.Null("lastCycle");
  }
  if (input.waiting) {
    // With a count but no oldest file the age is 0, not left out.
    object.Number("filesWaiting", static_cast<std::int64_t>(input.waiting->files))
        .Number("oldestWaitingSeconds",
                direction.oldestWaiting ? direction.oldestWaiting->count() : 0);
  }
  return object.Close();
}

}  // namespace

std::string StatusReportJson(const StatusReport& report) {
  const int exitCode = report.ExitCode();
  return JsonObject()
             .Number("exitCode", exitCode)
             .Text("status", StatusLevelName(exitCode))
             .Text("summary", StatusSummary(report))
             .Raw("directions", JsonArray(report.directions, Direction))
             .Close() +
         "\n";
}

}  // namespace varto
