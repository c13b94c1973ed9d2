#include "common/check/check_report.hpp"

#include <algorithm>

namespace varto {

bool DirectionReport::Passed() const {
  return !steps.empty() &&
         std::all_of(steps.begin(), steps.end(), [](const CheckStep& step) { return step.passed; });
}

int CheckReport::ExitCode() const {
  if (!internalError.empty()) return kCheckInternalError;
  if (!settingsErrors.empty() || directions.empty()) return kCheckSettingsError;
  const bool allPassed =
      std::all_of(directions.begin(), directions.end(),
                  [](const DirectionReport& direction) { return direction.Passed(); });
  return allPassed ? kCheckPassed : kCheckFailed;
}

}  // namespace varto
