// Certificate verdicts with OpenSSL: the chain against the system's CA
// bundle (SSL_CERT_FILE / SSL_CERT_DIR name others), one certificate against
// those seen before on the connection.
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/tls/certificate_judge.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {
namespace {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextFree {
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
// Frees the stack alone, not the certificates in it: those belong to the vector in JudgeChain and
// would otherwise be freed twice.
struct StackFree {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using UniqueX509 = std::unique_ptr<X509, X509Free>;

// Null when the bytes cannot be read as a certificate; callers test for it.
UniqueX509 Parse(const Certificate& certificate) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(certificate.der.data());
  return UniqueX509(d2i_X509(nullptr, &bytes, static_cast<long>(certificate.der.size())));
}

// X509_cmp_current_time gives a negative number for a time already reached, a positive one for a
// time to come and 0 for a date it cannot read, so an unreadable date counts as outside the
// validity.
bool WithinValidity(X509* certificate) {
  return X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
         X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0;
}

// X509_check_issued compares names and extensions but no signature; X509_verify then checks the
// signature with the issuer's key. Given the same certificate twice, it tells whether that one is
// self-signed.
bool SignedBy(X509* certificate, X509* issuer) {
  return X509_check_issued(issuer, certificate) == X509_V_OK &&
         X509_verify(certificate, X509_get0_pubkey(issuer)) == 1;
}

// Each call of the OpenSSL function reserves another index for the whole process, so the static
// asks once and keeps the answer.
int ErrorListIndex() {
  static const int index = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Every problem the verification meets, not only the first.
int CollectErrors(int ok, X509_STORE_CTX* context) {
  if (ok == 0) {
    auto* errors =
        static_cast<std::vector<int>*>(X509_STORE_CTX_get_ex_data(context, ErrorListIndex()));
    if (errors != nullptr) errors->push_back(X509_STORE_CTX_get_error(context));
  }
  // 1 lets the verification go on past the problem, so later ones are collected too; 0 would stop
  // it at the first.
  return 1;
}

// The first stands for a lone self-signed certificate, the second for a chain that ends in a root
// the system does not trust.
bool IsSelfSignedError(int error) {
  return error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
         error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN;
}

// A numeric address in either form: it must be named as an IP address.
bool IsAddress(const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// The system's roots: the bundle file and the hashed folder, as SSL_CERT_FILE
// and SSL_CERT_DIR name them (as for curl) or else OpenSSL's defaults.
const char* RootsFile() {
  const char* file = std::getenv(X509_get_default_cert_file_env());
  return file != nullptr ? file : X509_get_default_cert_file();
}
const char* RootsFolder() {
  const char* dir = std::getenv(X509_get_default_cert_dir_env());
  return dir != nullptr ? dir : X509_get_default_cert_dir();
}

// What the default paths name now and when they last changed.
std::string RootsStamp() {
  std::string stamp = std::string(RootsFile()) + '\n' + RootsFolder();
  for (const char* path : {RootsFile(), RootsFolder()}) {
    struct stat info {};
    if (stat(path, &info) == 0) {
      stamp += '\n' + std::to_string(info.st_mtim.tv_sec) + '.' +
               std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_size);
    }
  }
  return stamp;
}

class OpenSslCertificateJudge final : public CertificateJudge {
 public:
  CertificateVerdict JudgeChain(const std::vector<Certificate>& chain) override {
    if (chain.empty()) return CertificateVerdict::CannotBeJudged;
    std::vector<UniqueX509> parsed;
    const std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    for (const Certificate& certificate : chain) {
      parsed.push_back(Parse(certificate));
      if (!parsed.back()) return CertificateVerdict::Invalid;
      sk_X509_push(untrusted.get(), parsed.back().get());
    }
    const std::shared_ptr<X509_STORE> store = Roots();
    const std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    // The server's own certificate comes last.
    if (!store || !context ||
        X509_STORE_CTX_init(context.get(), store.get(), parsed.back().get(), untrusted.get()) !=
            1) {
      return CertificateVerdict::CannotBeJudged;
    }
    X509_STORE_CTX_set_verify_cb(context.get(), CollectErrors);
    std::vector<int> errors;
    X509_STORE_CTX_set_ex_data(context.get(), ErrorListIndex(), &errors);
    X509_verify_cert(context.get());
    if (errors.empty()) return CertificateVerdict::Valid;
    for (const int error : errors) {
      if (!IsSelfSignedError(error)) return CertificateVerdict::Invalid;
    }
    return CertificateVerdict::SelfSigned;
  }

  CertificateVerdict JudgeAgainstSeen(const Certificate& certificate,
                                      const std::vector<Certificate>& seen) override {
    const UniqueX509 parsed = Parse(certificate);
    if (!parsed || !WithinValidity(parsed.get())) return CertificateVerdict::Invalid;
    // Comes before the search, so a self-signed certificate is reported as such even when it was
    // seen before.
    if (SignedBy(parsed.get(), parsed.get())) return CertificateVerdict::SelfSigned;
    for (const Certificate& other : seen) {
      if (other == certificate) return CertificateVerdict::Valid;
      // A seen certificate that cannot be parsed is passed over, and the search goes on with the
      // next.
      const UniqueX509 issuer = Parse(other);
      if (issuer && SignedBy(parsed.get(), issuer.get())) return CertificateVerdict::Valid;
    }
    return CertificateVerdict::Invalid;
  }

  std::string WhyNotValidForHost(const std::vector<Certificate>& chain,
                                 const std::string& host) override {
    if (chain.empty()) return "the server showed no certificate";
    std::vector<UniqueX509> parsed;
    const std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    for (const Certificate& certificate : chain) {
      parsed.push_back(Parse(certificate));
      if (!parsed.back()) return "a certificate of the chain cannot be read";
      sk_X509_push(untrusted.get(), parsed.back().get());
    }
    const std::shared_ptr<X509_STORE> store = Roots();
    const std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!store || !context ||
        X509_STORE_CTX_init(context.get(), store.get(), parsed.back().get(), untrusted.get()) !=
            1) {
      return "the system's trusted roots cannot be read";
    }
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    if (X509_verify_cert(context.get()) != 1) {
      return std::string("the chain does not verify: ") +
             X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
    }
    X509* server = parsed.back().get();
    const bool named = IsAddress(host)
                           ? X509_check_ip_asc(server, host.c_str(), 0) == 1
                           : X509_check_host(server, host.data(), host.size(),
                                             X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
    if (!named) return "the certificate does not name " + host;
    return {};
  }

 private:
  // The system's roots, read again only when the default paths name other
  // files or those changed: reading the bundle at every data connection
  // costs more than the file it carries. Null when they cannot be read.
  // Connections judge at once: each keeps the roots it began with.
  std::shared_ptr<X509_STORE> Roots() {
    std::string stamp = RootsStamp();
    const std::lock_guard lock(mutex_);
    if (roots_ && stamp == rootsStamp_) return roots_;
    std::shared_ptr<X509_STORE> store(X509_STORE_new(), StoreFree());
    if (!store) return nullptr;
    // The bundle in memory and the folder by hashed name: the defaults would
    // add a lookup that reads the whole folder at every issuer not found, and
    // a self-signed server's chain never has one.
    struct stat info {};
    if (stat(RootsFile(), &info) == 0 && X509_STORE_load_file(store.get(), RootsFile()) != 1) {
      return nullptr;
    }
    X509_LOOKUP* folder = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
    if (folder == nullptr || X509_LOOKUP_add_dir(folder, RootsFolder(), X509_FILETYPE_PEM) != 1) {
      return nullptr;
    }
    roots_ = std::move(store);
    rootsStamp_ = std::move(stamp);
    return roots_;
  }

  std::mutex mutex_;
  std::shared_ptr<X509_STORE> roots_;
  std::string rootsStamp_;
};

}  // namespace

std::unique_ptr<CertificateJudge> MakeCertificateJudge() {
  return std::make_unique<OpenSslCertificateJudge>();
}

}  // namespace varto
