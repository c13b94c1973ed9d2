#include "common/check/check_report_text.hpp"

#include <string_view>

#include "common/base/untrusted_text.hpp"
#include "common/base/utc_time_text.hpp"

namespace varto {
namespace {

// "  Label:      value", the values in one column. A label may name a
// folder that others can name: it is defused as the value is.
void Line(std::string& out, std::string_view rawLabel, const std::string& value) {
  constexpr std::size_t kColumn = 20;
  const std::string label = PrintableText(rawLabel);
  out += "  ";
  out += label;
  out += ':';
  out.append(label.size() + 1 < kColumn ? kColumn - label.size() - 1 : 1, ' ');
  out += PrintableText(value);
  out += '\n';
}

std::string Server(const DirectionReport& direction) {
  return direction.port ? direction.host + ":" + std::to_string(*direction.port) : direction.host;
}

void Certificate(std::string& out, const ServerCertificateReport& certificate) {
  const CertificateFacts& facts = certificate.facts;
  Line(out, "Subject", facts.subject);
  Line(out, "Issuer", facts.issuer);
  Line(out, "Valid from", UtcTimeText(facts.notBefore));
  Line(out, "Valid until",
       UtcTimeText(facts.notAfter) + " (" + std::to_string(certificate.daysLeft) + " days left)");
  Line(out, "SHA-256", facts.sha256);
  Line(
      out, "Verdict",
      certificate.pin.empty() ? certificate.verdict : certificate.verdict + ", " + certificate.pin);
  if (!certificate.trust.empty()) Line(out, "Trust", certificate.trust);
}

void Direction(std::string& out, const DirectionReport& direction) {
  out += PrintableText(direction.mode) + "  " + PrintableText(Server(direction)) + '\n';
  if (!direction.tls.protocol.empty()) {
    const std::string& suite = direction.tls.cipherSuite;
    Line(out, "TLS",
         direction.tls.protocol + ", " + (suite.empty() ? "cipher suite not told" : suite));
  }
  if (direction.certificate) Certificate(out, *direction.certificate);
  for (const CheckStep& step : direction.steps) {
    const std::string result = step.passed ? "ok" : "FAILED";
    Line(out, step.name, step.detail.empty() ? result : result + ": " + step.detail);
  }
  if (direction.namesWaiting) Line(out, "Names waiting", std::to_string(*direction.namesWaiting));
  if (direction.foldersReachable) {
    Line(out, "Folders reachable",
         std::to_string(*direction.foldersReachable) + " of " +
             std::to_string(direction.foldersChecked));
  }
  Line(out, "Result", direction.Passed() ? "passed" : "FAILED");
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
    if (!out.empty()) out += '\n';
    Direction(out, direction);
  }
  return out;
}

}  // namespace varto
