/*
 * Writes a report in Prometheus' text format from a table of metrics. Metrics pairs the name, type
 * and help text of a metric with a function that takes its sample from a direction.
 * StatusReportPrometheus goes through that table and asks the function for each direction, so a
 * further metric needs just another table entry. An empty optional stands for a sample that is not
 * known and writes no line.
 */
#include <chrono>
#include <functional>
#include <optional>

#include "common/base/text_case.hpp"
#include "common/check/status_report_print.hpp"

namespace varto {
namespace {

struct Metric {
  const char* name;
  const char* type;
  const char* help;
  // The direction's sample, none when it is not known.
  std::function<std::optional<std::int64_t>(const DirectionStatusReport&)> value;
};

// Points into the report: valid as long as the direction lives unchanged, null when it has no
// status.
const CycleStatus* StatusOf(const DirectionStatusReport& direction) {
  return direction.input.status ? &*direction.input.status : nullptr;
}

std::vector<Metric> Metrics() {
  return {
      {"ftpvarto_last_success_timestamp_seconds", "gauge",
       "End of the direction's last cycle that ended ok, in seconds since 1970.",
       [](const DirectionStatusReport& d) -> std::optional<std::int64_t> {
         const CycleStatus* status = StatusOf(d);
         // Without a success there is no sample; a 0 would read as a success in 1970.
         if (status == nullptr || !status->lastOkEnd) return std::nullopt;
         return status->lastOkEnd->time.time_since_epoch().count();
       }},
      {"ftpvarto_cycle_failures_in_a_row", "gauge",
       "Cycles in a row of the direction that did not end ok.",
       [](const DirectionStatusReport& d) -> std::optional<std::int64_t> {
         const CycleStatus* status = StatusOf(d);
         if (status == nullptr) return std::nullopt;
         return static_cast<std::int64_t>(status->failedInARow);
       }},
      {"ftpvarto_files_moved_total", "counter",
       "Files the direction moved since its status file began.",
       [](const DirectionStatusReport& d) -> std::optional<std::int64_t> {
         const CycleStatus* status = StatusOf(d);
         if (status == nullptr) return std::nullopt;
         return static_cast<std::int64_t>(status->filesMovedTotal);
       }},
      {"ftpvarto_files_waiting", "gauge", "Files waiting at the upload sources.",
       [](const DirectionStatusReport& d) -> std::optional<std::int64_t> {
         // CheckStatus counts files for UP alone, so its DOWN directions give no sample here.
         if (!d.input.waiting) return std::nullopt;
         return static_cast<std::int64_t>(d.input.waiting->files);
       }},
      {"ftpvarto_oldest_waiting_seconds", "gauge",
       "Age of the oldest file waiting at the upload sources, 0 when none waits.",
       [](const DirectionStatusReport& d) -> std::optional<std::int64_t> {
         if (!d.input.waiting) return std::nullopt;
         return d.oldestWaiting ? d.oldestWaiting->count() : 0;
       }},
  };
}

}  // namespace

std::string StatusReportPrometheus(const StatusReport& report) {
  std::string out;
  // Metrics form the outer loop because the format wants the samples of one metric together, below
  // its HELP and TYPE lines. These two are written even when no direction has a sample.
  for (const Metric& metric : Metrics()) {
    out += std::string("# HELP ") + metric.name + " " + metric.help + "\n";
    out += std::string("# TYPE ") + metric.name + " " + metric.type + "\n";
    for (const DirectionStatusReport& direction : report.directions) {
      // The mode is ours ("UP" or "DOWN"): no label escaping is needed.
      if (const auto value = metric.value(direction)) {
        // For UP with three files waiting: ftpvarto_files_waiting{direction="up"} 3.
        out += std::string(metric.name) + "{direction=\"" + LowerCaseLatin(direction.input.mode) +
               "\"} " + std::to_string(*value) + "\n";
      }
    }
  }
  return out;
}

}  // namespace varto
