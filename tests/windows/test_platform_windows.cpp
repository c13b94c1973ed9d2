/*
 * Answers, through Win32 calls, what the shared tests ask of the platform: scratch directories,
 * environment values, the test program's path, hidden files and a trusted test CA. Text crosses
 * from UTF-8 to UTF-16 at each call that takes or gives a path or name. The CA object changes the
 * machine's Root store for as long as it lives: its constructor adds the certificate, and its
 * destructor uses the bytes kept in der_ to find and remove it.
 */
#include <windows.h>

#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/base/utf8_path.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto::test {

void SetEnvironmentValue(const std::string& name, const std::string& value) {
  ::SetEnvironmentVariableW(win::ToWide(name).c_str(), win::ToWide(value).c_str());
}

std::string MakeScratchDirectory() {
  wchar_t base[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, base);
  // A taken name only moves the number on, so with tick count 5000 in use the next try is 5001.
  // Any other error ends the loop, as a new name would not help.
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring path = std::wstring(base) + L"ftpvarto-test-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::GetTickCount() + attempt);
    if (::CreateDirectoryW(path.c_str(), nullptr)) return win::ToUtf8(path);
    if (::GetLastError() != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("CreateDirectory failed");
  }
}

std::string HostPath(const std::string& linuxPath) { return "Z:" + linuxPath; }

std::string MakeScratchDirectoryElsewhere() {
  // The host's /dev/shm, a memory file system, through drive Z:.
  static int count = 0;
  // The counter keeps names apart within one process, the process id between processes. On failure
  // the caller gets an empty string, not an exception.
  const std::string path = HostPath("/dev/shm") + "\\ftpvarto-test-" +
                           std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
  return ::CreateDirectoryW(win::ToWide(path).c_str(), nullptr) ? path : std::string();
}

std::string TestProgramPath() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  return win::ToUtf8(std::wstring(path, length));
}

int ConnectionRefusedCode() { return WSAECONNREFUSED; }

void MarkHidden(const std::string& path) {
  const std::wstring wide = win::ToWide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // The hidden bit is added to the attributes just read, since setting it alone would clear others
  // such as read-only.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
    throw std::runtime_error("cannot hide " + path);
  }
}

namespace {

inline void CloseStore(HCERTSTORE store) { ::CertCloseStore(store, 0); }
using UniqueStore = win::UniqueHandle<HCERTSTORE, CloseStore>;
inline void FreeCertificate(PCCERT_CONTEXT certificate) {
  ::CertFreeCertificateContext(certificate);
}
using UniqueCertificate = win::UniqueHandle<PCCERT_CONTEXT, FreeCertificate>;

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

UniqueStore MachineRootStore() {
  UniqueStore store(
      ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
  if (!store) {
    throw std::runtime_error("cannot open the Root store: " +
                             win::SystemErrorText(::GetLastError()));
  }
  return store;
}

// Bytes that are no certificate give an empty handle, which the caller has to check.
UniqueCertificate Parse(const std::string& der) {
  return UniqueCertificate(::CertCreateCertificateContext(
      kEncoding, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size())));
}

}  // namespace

TrustedTestAuthority::TrustedTestAuthority(const std::map<std::string, std::string>& servers) {
  // Binary mode matters: text mode would turn CR LF pairs inside the DER into LF.
  std::ifstream file(Utf8Path(HostPath(servers.at("CA_DER"))), std::ios::binary);
  der_.assign(std::istreambuf_iterator<char>(file), {});
  const UniqueStore store = MachineRootStore();
  // A file that could not be opened shows up here as empty bytes. Replacing lets a copy left by an
  // earlier run pass without an error.
  if (der_.empty() ||
      !::CertAddEncodedCertificateToStore(
          store.Get(), kEncoding, reinterpret_cast<const BYTE*>(der_.data()),
          static_cast<DWORD>(der_.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    throw std::runtime_error("cannot add the test CA to the Root store: " +
                             win::SystemErrorText(::GetLastError()));
  }
}

TrustedTestAuthority::~TrustedTestAuthority() {
  // Opened here directly because MachineRootStore throws, and an exception leaving a destructor
  // ends the program.
  const UniqueStore store(
      ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
  const UniqueCertificate wanted = Parse(der_);
  if (!store || !wanted) return;
  // The store's own context goes with the deletion.
  PCCERT_CONTEXT found = ::CertFindCertificateInStore(store.Get(), kEncoding, 0, CERT_FIND_EXISTING,
                                                      wanted.Get(), nullptr);
  if (found != nullptr) ::CertDeleteCertificateFromStore(found);
  // Wine 8 says the deletion was done and keeps the store's registry key:
  // the key goes by hand, named by the certificate's SHA-1.
  BYTE hash[20] = {};
  DWORD size = sizeof hash;
  if (!::CertGetCertificateContextProperty(wanted.Get(), CERT_SHA1_HASH_PROP_ID, hash, &size)) {
    return;
  }
  std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
  // Each byte gives two upper-case digits, high half first: 0xA7 becomes "A7", so 20 bytes make a
  // 40-character key name.
  for (DWORD i = 0; i < size; ++i) {
    key += L"0123456789ABCDEF"[hash[i] >> 4];
    key += L"0123456789ABCDEF"[hash[i] & 0xF];
  }
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace varto::test
