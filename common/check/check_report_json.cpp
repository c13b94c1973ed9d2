/*
 * Builds the JSON form of a check report from the inside out: Certificate, Step and Direction each
 * return a finished object as text, which the enclosing object takes in with Raw. Facts that were
 * not found out are left out as keys, while the lists are written even when empty.
 */
#include "common/check/check_report_json.hpp"

#include "common/base/json_object.hpp"
#include "common/base/untrusted_text.hpp"
#include "common/base/utc_time_text.hpp"

namespace varto {
namespace {

std::string Certificate(const ServerCertificateReport& certificate) {
  const CertificateFacts& facts = certificate.facts;
  return JsonObject()
      .Text("subject", facts.subject)
      .Text("issuer", facts.issuer)
      .Text("validFrom", UtcTimeIso(facts.notBefore))
      .Text("validUntil", UtcTimeIso(facts.notAfter))
      .Number("daysLeft", certificate.daysLeft)
      .Text("sha256", facts.sha256)
      .Text("verdict", certificate.verdict)
      .Text("pin", certificate.pin)
      .Text("trust", certificate.trust)
      .Close();
}

std::string Step(const CheckStep& step) {
  return JsonObject()
      .Text("step", step.name)
      .Flag("passed", step.passed)
      .Text("detail", step.detail)
      .Close();
}

std::string Direction(const DirectionReport& direction) {
  JsonObject object;
  object.Text("mode", direction.mode)
      .Flag("passed", direction.Passed())
      .Text("host", direction.host);
  // Tested as an optional: the key is missing when the port setting could not be used, instead of
  // showing a made-up 0.
  if (direction.port) object.Number("port", *direction.port);
  // An empty protocol means that there is no completed handshake to describe, so the whole "tls"
  // object is dropped.
  if (!direction.tls.protocol.empty()) {
    object.Raw("tls", JsonObject()
                          .Text("protocol", direction.tls.protocol)
                          .Text("cipherSuite", direction.tls.cipherSuite)
                          .Close());
  }
  if (direction.certificate) object.Raw("certificate", Certificate(*direction.certificate));
  object.Raw("steps", JsonArray(direction.steps, Step));
  // Zero waiting names is a result and is written as 0; a missing key means that the listing was
  // not reached or failed.
  if (direction.namesWaiting) {
    object.Number("namesWaiting", static_cast<std::int64_t>(*direction.namesWaiting));
  }
  if (direction.foldersReachable) {
    // Both counts go together: foldersChecked is 0 by default, which would read as a result if the
    // folders were never tried.
    object.Number("foldersReachable", static_cast<std::int64_t>(*direction.foldersReachable))
        .Number("foldersChecked", static_cast<std::int64_t>(direction.foldersChecked));
  }
  return object.Close();
}

}  // namespace

std::string CheckReportJson(const CheckReport& report) {
  const auto text = [](const std::string& value) { return JsonString(value); };
  JsonObject object;
  // A warning passes: it only wants the administrator soon.
  const int exitCode = report.ExitCode();
  // The exit code is computed once and "passed" follows from it, so the two cannot disagree: 0 and
  // 1 give true, 2 and 3 give false.
  object.Number("exitCode", exitCode)
      .Flag("passed", exitCode == kCheckOk || exitCode == kCheckWarning);
  if (!report.internalError.empty()) object.Text("internalError", report.internalError);
  return object.Raw("settingsErrors", JsonArray(report.settingsErrors, text))
             .Raw("warnings", JsonArray(report.warnings, text))
             .Raw("directions", JsonArray(report.directions, Direction))
             .Close() +
         "\n";
}

}  // namespace varto
