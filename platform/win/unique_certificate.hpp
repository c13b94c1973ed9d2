#pragma once
// The typed handle of a certificate context, beside the others in
// unique_handle.hpp: here so that wincrypt.h goes only where certificates do.
#include <windows.h>

#include <wincrypt.h>

#include "platform/win/unique_handle.hpp"

namespace varto::win {

inline void FreeCertificate(PCCERT_CONTEXT certificate) {
  ::CertFreeCertificateContext(certificate);
}
using UniqueCertificate = UniqueHandle<PCCERT_CONTEXT, FreeCertificate>;

}  // namespace varto::win
