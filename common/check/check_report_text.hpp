#pragma once
// The check's report as people read it, one block per direction.
#include <string>

#include "common/check/check_report.hpp"

namespace varto {

std::string CheckReportText(const CheckReport& report);

}  // namespace varto
