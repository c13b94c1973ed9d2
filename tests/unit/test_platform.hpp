#pragma once
// What the shared tests need from the platform they run on.
#include <map>
#include <string>

namespace varto::test {

void SetEnvironmentValue(const std::string& name, const std::string& value);

// A new empty directory of the test run (UTF-8 path, no trailing separator).
std::string MakeScratchDirectory();

// The same on another file system than MakeScratchDirectory's, reached
// without mounting; empty when there is none.
std::string MakeScratchDirectoryElsewhere();

// A path of the Linux host (where the test servers keep their files) as
// the test program reaches it: Wine sees the host's root as drive Z:.
std::string HostPath(const std::string& linuxPath);

// The path of the running test program.
std::string TestProgramPath();

// The socket error code of a TCP connection that nothing accepts.
int ConnectionRefusedCode();

// Makes the entry hidden as the platform sees it: the hidden attribute on
// Windows; on Linux its name, which begins with a dot, already does.
void MarkHidden(const std::string& path);

// While one lives, the system trusts the test servers' certificate
// authority (servers.env's CA_PEM and CA_DER) as it trusts its own roots:
// on Linux through SSL_CERT_FILE, as for curl; on Windows in the local
// machine's Root store. Windows' chain engine reads that store once a
// process, so there the cases that use it run in a process of their own.
class TrustedTestAuthority {
 public:
  explicit TrustedTestAuthority(const std::map<std::string, std::string>& servers);
  ~TrustedTestAuthority();
  TrustedTestAuthority(const TrustedTestAuthority&) = delete;
  TrustedTestAuthority& operator=(const TrustedTestAuthority&) = delete;

 private:
  // The certificate taken into the store, to take out again.
  std::string der_;
};

}  // namespace varto::test
