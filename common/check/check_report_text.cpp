/*
 * Writes the report as lines of text: settings errors, then warnings, then a block for each
 * direction with its server, TLS session, certificate, steps, counts and result. The helpers
 * append to one string that CheckReportText owns. The internalError field is not printed, so a
 * report holding nothing else gives an empty text.
 */
#include "common/check/check_report_text.hpp"

#include "common/base/untrusted_text.hpp"
#include "common/base/utc_time_text.hpp"
#include "common/check/report_line.hpp"

namespace varto {
namespace {

// Without a usable port the host stands alone, with no colon after it.
std::string Server(const DirectionReport& direction) {
  return direction.port ? direction.host + ":" + std::to_string(*direction.port) : direction.host;
}

void Certificate(std::string& out, const ServerCertificateReport& certificate) {
  const CertificateFacts& facts = certificate.facts;
  ReportLine(out, "Subject", facts.subject);
  ReportLine(out, "Issuer", facts.issuer);
  ReportLine(out, "Valid from", UtcTimeText(facts.notBefore));
  // The count goes negative after the end of validity, so a certificate that ended three days ago
  // reads "(-3 days left)".
  ReportLine(
      out, "Valid until",
      UtcTimeText(facts.notAfter) + " (" + std::to_string(certificate.daysLeft) + " days left)");
  ReportLine(out, "SHA-256", facts.sha256);
  // The pin result is added only where the direction has pins, as in "valid, pinned mismatch"; the
  // chain's verdict and the pin are separate findings and may differ.
  ReportLine(
      out, "Verdict",
      certificate.pin.empty() ? certificate.verdict : certificate.verdict + ", " + certificate.pin);
  if (!certificate.trust.empty()) ReportLine(out, "Trust", certificate.trust);
}

void Direction(std::string& out, const DirectionReport& direction) {
  out += PrintableText(direction.mode) + "  " + PrintableText(Server(direction)) + '\n';
  if (!direction.tls.protocol.empty()) {
    const std::string& suite = direction.tls.cipherSuite;
    ReportLine(out, "TLS",
               direction.tls.protocol + ", " + (suite.empty() ? "cipher suite not told" : suite));
  }
  if (direction.certificate) Certificate(out, *direction.certificate);
  for (const CheckStep& step : direction.steps) {
    const std::string result = step.passed ? "ok" : "FAILED";
    // The detail follows the result when there is one: a login reads "ok: as" and the user, a step
    // with nothing to tell just "ok".
    ReportLine(out, step.name, step.detail.empty() ? result : result + ": " + step.detail);
  }
  if (direction.namesWaiting)
    ReportLine(out, "Names waiting", std::to_string(*direction.namesWaiting));
  if (direction.foldersReachable) {
    ReportLine(out, "Folders reachable",
               std::to_string(*direction.foldersReachable) + " of " +
                   std::to_string(direction.foldersChecked));
  }
  ReportLine(out, "Result", direction.Passed() ? "passed" : "FAILED");
}

}  // namespace

std::string CheckReportText(const CheckReport& report) {
  std::string out;
  for (const std::string& error : report.settingsErrors) {
    out += "Settings error: " + PrintableText(error) + '\n';
  }
  for (const std::string& warning : report.warnings) {
    out += "Warning: " + PrintableText(warning) + '\n';
  }
  for (const DirectionReport& direction : report.directions) {
    // The blank line separates a block from what precedes it, so a report that begins with a
    // direction does not begin with an empty line.
    if (!out.empty()) out += '\n';
    Direction(out, direction);
  }
  return out;
}

}  // namespace varto
