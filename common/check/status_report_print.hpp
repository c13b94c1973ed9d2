#pragma once
// The status check's report (status_check.hpp) in three forms. Texts that
// came from files are defused in each.
#include <string>

#include "common/check/status_check.hpp"

namespace varto {

// "FTPVARTO <LEVEL> - <MODE>: <reason>; ...": one line, no "|".
std::string StatusSummary(const StatusReport& report);

// For people and monitoring plugins: first a one-line summary,
// "FTPVARTO <LEVEL> - <MODE>: <reason>; ... | <performance data>", then a
// block per direction. The performance data, per direction d ("up",
// "down"): d_age (seconds since the last success or, before one, the
// first cycle; warning and critical limits), d_failures (failed cycles in
// a row), d_moved (files moved by the last cycle); for UP also up_waiting
// and up_oldest (seconds). A value that is not known is left out.
std::string StatusReportText(const StatusReport& report);

// One JSON object: the exit code, the level, the summary and per direction
// its judgement and the status file's members.
std::string StatusReportJson(const StatusReport& report);

// Prometheus' text format, for node_exporter's textfile folder:
// ftpvarto_last_success_timestamp_seconds, ftpvarto_cycle_failures_in_a_row,
// ftpvarto_files_moved_total (the status file's filesMovedTotal),
// ftpvarto_files_waiting and ftpvarto_oldest_waiting_seconds (UP), each
// labelled {direction="up"|"down"}; a sample that is not known is left out.
std::string StatusReportPrometheus(const StatusReport& report);

}  // namespace varto
