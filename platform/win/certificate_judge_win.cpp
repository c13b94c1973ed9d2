// Certificate checks with the Windows chain engine and the "Root" store.
#include <winsock2.h>
// ws2tcpip.h and wincrypt.h after winsock2.h, which brings windows.h.
#include <wincrypt.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/tls/certificate_judge.hpp"
#include "common/tls/tls_stream.hpp"
#include "platform/win/system_message.hpp"
#include "platform/win/unique_certificate.hpp"
#include "platform/win/unique_handle.hpp"
#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

using win::UniqueCertificate;
// Flag 0 closes the store without forcing the release of contexts still in use.
inline void CloseStore(HCERTSTORE store) { ::CertCloseStore(store, 0); }
using UniqueStore = win::UniqueHandle<HCERTSTORE, CloseStore>;
inline void FreeChain(PCCERT_CHAIN_CONTEXT chain) { ::CertFreeCertificateChain(chain); }
using UniqueChain = win::UniqueHandle<PCCERT_CHAIN_CONTEXT, FreeChain>;

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// SECURITY_FLAG_IGNORE_CERT_CN_INVALID of wininet.h: the policy's own name
// check left out.
constexpr DWORD kIgnoreNameCheck = 0x00001000;

const BYTE* Bytes(const Certificate& certificate) {
  return reinterpret_cast<const BYTE*>(certificate.der.data());
}

DWORD Size(const Certificate& certificate) { return static_cast<DWORD>(certificate.der.size()); }

// Empty when the bytes are not a certificate.
UniqueCertificate Parse(const Certificate& certificate) {
  // The context holds its own copy of the bytes, so it may outlive the argument. Callers must test
  // the result before using Get.
  return UniqueCertificate(
      ::CertCreateCertificateContext(kEncoding, Bytes(certificate), Size(certificate)));
}

// Named as issued by `issuer`, with a signature that the issuer's key verifies.
bool IssuedBy(PCCERT_CONTEXT subject, PCCERT_CONTEXT issuer) {
  // The names are compared first, so the signature is only checked when they match. Passing one
  // certificate as both arguments tells whether it is self-signed, as JudgeAgainstSeen does.
  return ::CertCompareCertificateName(X509_ASN_ENCODING, &subject->pCertInfo->Issuer,
                                      &issuer->pCertInfo->Subject) &&
         ::CryptVerifyCertificateSignatureEx(
             0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
             const_cast<CERT_CONTEXT*>(subject), CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
             const_cast<CERT_CONTEXT*>(issuer), 0, nullptr);
}

// The bytes of an IPv4 or IPv6 address written as text; nullopt for a name.
std::optional<std::vector<BYTE>> AddressBytes(const std::string& host) {
  const std::wstring text = win::ToWide(host);
  BYTE bytes[16] = {};
  if (::InetPtonW(AF_INET, text.c_str(), bytes) == 1) return std::vector<BYTE>(bytes, bytes + 4);
  if (::InetPtonW(AF_INET6, text.c_str(), bytes) == 1) return std::vector<BYTE>(bytes, bytes + 16);
  return std::nullopt;
}

// Whether an IP address entry of the certificate's subjectAltName is this
// address, byte for byte. Wine's SSL policy compares a host with DNS
// entries alone, so an address is compared here on every system.
bool NamesAddress(PCCERT_CONTEXT certificate, const std::vector<BYTE>& address) {
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension =
      ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  // Without a subjectAltName no address matches; the subject's common name is not consulted.
  if (extension == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  // The flag makes the system allocate a single block for the entries and the bytes they point to,
  // so it must stay owned until the comparison is over.
  if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                             &size)) {
    return false;
  }
  const win::UniqueLocalMemory owned(names);
  return std::any_of(names->rgAltEntry, names->rgAltEntry + names->cAltEntry,
                     [&](const CERT_ALT_NAME_ENTRY& entry) {
                       // The choice is tested before the union's IPAddress member is read. Giving
                       // std::equal both ends compares lengths too, so a 4-byte address does not
                       // match a 16-byte entry.
                       return entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                              std::equal(entry.IPAddress.pbData,
                                         entry.IPAddress.pbData + entry.IPAddress.cbData,
                                         address.begin(), address.end());
                     });
}

// Rates certificates in three ways: a whole chain by the system's trust, one certificate by those
// seen earlier, and a chain for use with a given host. Chains come with the server's own
// certificate last. No state is kept between calls; each call parses what it needs again.
class WindowsCertificateJudge final : public CertificateJudge {
 public:
  CertificateVerdict JudgeChain(const std::vector<Certificate>& chain) override {
    // Must come before back(), which is undefined on an empty vector.
    if (chain.empty()) return CertificateVerdict::CannotBeJudged;
    const UniqueCertificate leaf = Parse(chain.back());
    if (!leaf) return CertificateVerdict::Invalid;
    // The other certificates go into a store in memory, where the engine can find issuers; being
    // there lends them no trust. In a chain of three, indices 0 and 1 are added and 2 is the one
    // judged.
    const UniqueStore others(
        ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
    if (!others) return CertificateVerdict::Invalid;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      if (!::CertAddEncodedCertificateToStore(others.Get(), kEncoding, Bytes(chain[i]),
                                              Size(chain[i]), CERT_STORE_ADD_ALWAYS, nullptr)) {
        return CertificateVerdict::Invalid;
      }
    }
    // Zeroed apart from its size, so no particular key usage is asked for. The null time in the
    // call below means now.
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    UniqueChain built;
    // Only what is at hand: no fetching of missing issuers from the network.
    if (!::CertGetCertificateChain(nullptr, leaf.Get(), nullptr, others.Get(), &parameters,
                                   CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, built.Put())) {
      return CertificateVerdict::Invalid;
    }
    // This status gathers the error bits of the whole chain. It is compared for equality below,
    // not by bit: an unknown root alone goes on to the self-signed test, but an unknown root plus
    // an expired certificate sets two bits and is Invalid.
    const DWORD errors = built.Get()->TrustStatus.dwErrorStatus;
    if (errors == CERT_TRUST_NO_ERROR) return CertificateVerdict::Valid;
    if (errors != CERT_TRUST_IS_UNTRUSTED_ROOT || built.Get()->cChain == 0) {
      return CertificateVerdict::Invalid;
    }
    // Good signatures and times, only the top is unknown: self-signed when
    // the top is its own issuer.
    const CERT_SIMPLE_CHAIN* simple = built.Get()->rgpChain[0];
    if (simple->cElement == 0) return CertificateVerdict::Invalid;
    // Elements run from the judged certificate at 0 up to the top, so of three the top is index 2.
    // For a lone self-signed certificate both are index 0.
    const CERT_CHAIN_ELEMENT* top = simple->rgpElement[simple->cElement - 1];
    return (top->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED) != 0
               ? CertificateVerdict::SelfSigned
               : CertificateVerdict::Invalid;
  }

  // Judges without the chain engine or the root store. The certificate must be within its dates,
  // and is then Valid if it was itself seen or was directly issued by one that was. The
  // self-signed test runs before the search, so a self-signed certificate gives SelfSigned even
  // when it is among those seen.
  CertificateVerdict JudgeAgainstSeen(const Certificate& certificate,
                                      const std::vector<Certificate>& seen) override {
    const UniqueCertificate subject = Parse(certificate);
    if (!subject) return CertificateVerdict::Invalid;
    // Null means the current time; the result is -1 before the validity period, 1 after it and 0
    // within.
    if (::CertVerifyTimeValidity(nullptr, subject.Get()->pCertInfo) != 0) {
      return CertificateVerdict::Invalid;
    }
    if (IssuedBy(subject.Get(), subject.Get())) return CertificateVerdict::SelfSigned;
    for (const Certificate& other : seen) {
      if (other == certificate) return CertificateVerdict::Valid;
      // A seen entry that does not parse is passed over, and the search goes on.
      const UniqueCertificate issuer = Parse(other);
      if (issuer && IssuedBy(subject.Get(), issuer.Get())) return CertificateVerdict::Valid;
    }
    return CertificateVerdict::Invalid;
  }

  // Returns the first reason found, or empty text when the chain and the host both pass. The chain
  // is built as in JudgeChain, but the verdict comes from the system's SSL policy, which also
  // knows the host.
  std::string WhyNotValidForHost(const std::vector<Certificate>& chain,
                                 const std::string& host) override {
    if (chain.empty()) return "the server showed no certificate";
    const UniqueCertificate leaf = Parse(chain.back());
    if (!leaf) return "a certificate of the chain cannot be read";
    const UniqueStore others(
        ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
    if (!others) return "the chain cannot be built";
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      if (!::CertAddEncodedCertificateToStore(others.Get(), kEncoding, Bytes(chain[i]),
                                              Size(chain[i]), CERT_STORE_ADD_ALWAYS, nullptr)) {
        return "a certificate of the chain cannot be read";
      }
    }
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    UniqueChain built;
    // Success means only that a chain was built; errors in it, such as an untrusted root, are left
    // to the policy below.
    if (!::CertGetCertificateChain(nullptr, leaf.Get(), nullptr, others.Get(), &parameters,
                                   CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, built.Put())) {
      return "the chain cannot be built: " + win::SystemErrorText(::GetLastError());
    }
    // A mutable local because the policy structure takes a non-const pointer. It must live until
    // the policy call, as policy points to ssl and ssl to this text.
    std::wstring name = win::ToWide(host);
    const std::optional<std::vector<BYTE>> address = AddressBytes(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = name.data();
    // For an address the policy's name test is switched off and NamesAddress does that work at the
    // end. For a name the policy's own test stays on.
    if (address) ssl.fdwChecks = kIgnoreNameCheck;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // The return value tells only whether the policy could be applied; the verdict is in
    // status.dwError.
    if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, built.Get(), &policy, &status)) {
      return "the chain cannot be judged: " + win::SystemErrorText(::GetLastError());
    }
    if (status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) {
      return "the certificate does not name " + host;
    }
    if (status.dwError != 0) {
      return "the chain does not verify: " + win::SystemErrorText(status.dwError);
    }
    // Comes last, so a chain that fails the policy is reported as such before a missing address
    // is.
    if (address && !NamesAddress(leaf.Get(), *address))
      return "the certificate does not name " + host;
    return {};
  }
};

}  // namespace

std::unique_ptr<CertificateJudge> MakeCertificateJudge() {
  return std::make_unique<WindowsCertificateJudge>();
}

}  // namespace varto
