/*
 * Writes the report for people and monitoring plugins: a summary line, the performance data behind
 * a "|", then a block of labelled lines per direction. StatusReportText joins the parts.
 * StatusSummary also serves the JSON printer, so it returns the line without performance data or
 * line end. The labelled values go through ReportLine, which makes them printable and aligns them
 * in one column.
 */
#include <string_view>

#include "common/base/text_case.hpp"
#include "common/base/untrusted_text.hpp"
#include "common/check/report_line.hpp"
#include "common/check/status_report_print.hpp"

namespace varto {
namespace {

std::string Seconds(std::chrono::seconds time) { return std::to_string(time.count()); }

// label=value[unit];[warn];[crit];[min], as monitoring plugins write it.
void Performance(std::string& out, const std::string& label, const std::string& value,
                 std::string_view unit, const std::string& warn = {},
                 const std::string& crit = {}) {
  // The leading space separates the entries and also follows the "|" in the first line. An UP age
  // of 120 s with limits of 30 and 60 minutes gives " up_age=120s;1800;3600;0"; without limits
  // their places stay empty, as in " up_failures=2;;;0".
  out += ' ';
  out += label + '=' + value;
  out += unit;
  out += ';' + warn + ';' + crit + ";0";
}

std::string PerformanceData(const StatusReport& report) {
  std::string out;
  for (const DirectionStatusReport& direction : report.directions) {
    const std::string mode = LowerCaseLatin(direction.input.mode);
    const auto& limits = direction.input.limits;
    // An unknown age gets no entry, since a 0 would be read as a measurement.
    if (direction.sinceSuccess) {
      Performance(out, mode + "_age", Seconds(*direction.sinceSuccess), "s",
                  Seconds(limits.warnAfter), Seconds(limits.critAfter));
    }
    if (const auto& status = direction.input.status) {
      Performance(out, mode + "_failures", std::to_string(status->failedInARow), "");
      Performance(out, mode + "_moved", std::to_string(status->filesMoved), "");
    }
    if (const auto& waiting = direction.input.waiting) {
      Performance(out, mode + "_waiting", std::to_string(waiting->files), "");
      Performance(out, mode + "_oldest",
                  direction.oldestWaiting ? Seconds(*direction.oldestWaiting) : "0", "s");
    }
  }
  return out;
}

// Call it only when `waiting` holds a value: it is read unchecked.
std::string Waiting(const DirectionStatusReport& direction) {
  const auto& waiting = *direction.input.waiting;
  if (waiting.files == 0) return "none";
  return std::to_string(waiting.files) + ", the oldest " +
         (direction.oldestWaiting ? Seconds(*direction.oldestWaiting) : "0") + " s old";
}

void Direction(std::string& out, const DirectionStatusReport& direction) {
  out += PrintableText(direction.input.mode) + '\n';
  // Without a status the block keeps the mode, the waiting files if they were counted, and the
  // judgement.
  if (const auto& status = direction.input.status) {
    ReportLine(out, "Last cycle",
               OffsetTimeIso(status->start) + " to " + OffsetTimeIso(status->end) + ", " +
                   std::string(CycleOutcomeName(status->outcome)));
    ReportLine(out, "Moved",
               std::to_string(status->filesMoved) + " files, " +
                   std::to_string(status->bytesMoved) + " bytes; " +
                   std::to_string(status->filesFailed) + " failed");
    ReportLine(out, "Failed in a row", std::to_string(status->failedInARow));
    ReportLine(out, "Last success",
               status->lastOkEnd ? OffsetTimeIso(*status->lastOkEnd) + " (" +
                                       Seconds(*direction.sinceSuccess) + " s ago)"
                                 : "none since " + OffsetTimeIso(status->firstStart));
    if (!status->lastError.empty()) ReportLine(out, "Last error", status->lastError);
    // A service whose file names no version (no "Service" line) says none.
    ReportLine(out, "Service",
               (status->version.empty() ? std::string() : "version " + status->version + ", ") +
                   "pid " + std::to_string(status->pid));
  }
  if (direction.input.waiting) ReportLine(out, "Files waiting", Waiting(direction));
  ReportLine(out, "Status",
             std::string(StatusLevelName(direction.exitCode)) + ": " + direction.reason);
}

}  // namespace

std::string StatusSummary(const StatusReport& report) {
  std::string out = "FTPVARTO " + std::string(StatusLevelName(report.ExitCode())) + " - ";
  if (report.directions.empty()) return out + "no complete direction";
  for (std::size_t i = 0; i < report.directions.size(); ++i) {
    const DirectionStatusReport& direction = report.directions[i];
    if (i > 0) out += "; ";
    // Both texts are defused before they join the line: a reason can be an error's text and may
    // carry characters from a file.
    out += PrintableText(direction.input.mode) + ": " + PrintableText(direction.reason);
    if (direction.input.waiting)
      out += ", " + std::to_string(direction.input.waiting->files) + " files waiting";
  }
  // The summary is one line whatever a reason holds; "|" would start the
  // performance data.
  for (char& c : out) {
    // Runs over the finished line, so no part added above can slip past it; "a|b" becomes "a/b".
    if (c == '|') c = '/';
  }
  return out;
}

std::string StatusReportText(const StatusReport& report) {
  const std::string performance = PerformanceData(report);
  // The bar is left out together with the data: with no known value the line ends after the
  // summary. It needs no space after it, because the first entry brings its own.
  std::string out = StatusSummary(report) + (performance.empty() ? "" : " |" + performance) + '\n';
  for (const DirectionStatusReport& direction : report.directions) {
    out += '\n';
    Direction(out, direction);
  }
  return out;
}

}  // namespace varto
