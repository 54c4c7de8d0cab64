#pragma once
// The certificate-transparency poison marker (1.3.6.1.4.1.11129.2.4.3) of a
// precertificate: its value is a NULL.

#include "pki/certificates/X509Extension.h"

namespace Brix::Pki
{

class X509Certificate;

class CTPoisonExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "1.3.6.1.4.1.11129.2.4.3";
    explicit CTPoisonExtension(const X509Extension& other) noexcept : X509Extension(other) {}
    /// True when the value is a NULL of any content length.
    bool DecodeValue() noexcept override;
};

/// Whether the certificate carries the marker, whatever its content.
bool HasCTPoisonExtension(const X509Certificate& certificate) noexcept;

}  // namespace Brix::Pki
