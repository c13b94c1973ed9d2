/*
 * Derives the exit code from a finished report: errors that prevent a verdict outrank failed
 * directions, and these outrank certificates that merely need attention.
 */
#include "common/check/check_report.hpp"

#include <algorithm>

namespace varto {
namespace {

// As soon as the service's own expiry warning begins.
bool WantsTheAdministrator(const DirectionReport& direction) {
  // The limit itself does not warn: with 14 days as the limit, 13 days left warns and 14 does not.
  return direction.certificate && (direction.certificate->wouldBeTrustedOnFirstUse ||
                                   direction.certificate->daysLeft < kCertificateEndsSoon.count());
}

}  // namespace

bool DirectionReport::Passed() const {
  // all_of is true for an empty list, so a direction without steps needs its own test to not pass.
  return !steps.empty() &&
         std::all_of(steps.begin(), steps.end(), [](const CheckStep& step) { return step.passed; });
}

int CheckReport::ExitCode() const {
  if (!internalError.empty() || !settingsErrors.empty() || directions.empty()) {
    return kCheckUnknown;
  }
  if (!std::all_of(directions.begin(), directions.end(),
                   [](const DirectionReport& direction) { return direction.Passed(); })) {
    return kCheckCritical;
  }
  return std::any_of(directions.begin(), directions.end(), WantsTheAdministrator) ? kCheckWarning
                                                                                  : kCheckOk;
}

}  // namespace varto
