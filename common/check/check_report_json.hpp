#pragma once
// The check's report for monitoring: one JSON object.
#include <string>

#include "common/check/check_report.hpp"

namespace varto {

std::string CheckReportJson(const CheckReport& report);

}  // namespace varto
