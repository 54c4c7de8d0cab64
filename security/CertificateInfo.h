#pragma once
// Describes a certificate that a setting holds, for the configuration
// engine: its names, validity and PEM form, from PEM, PKCS#12 or DER data
// given in Base64.

#include <cstdint>
#include <string>

#include "kernel/modhost/ProductInformation.h"

namespace Brix::Common::Library::CertificationAuthority
{
class CCertificationAuthorityManager;
}

namespace Brix::Security::Server
{

/// Input types, as the settings' certificate types number them.
namespace CertificateInfoTypes
{
constexpr std::uint32_t kPem = 1;
constexpr std::uint32_t kPkcs12 = 2;
constexpr std::uint32_t kDer = 3;
}  // namespace CertificateInfoTypes

/// The PEM block of a DER certificate, 64 Base64 characters a line.
std::string PemText(const std::string& der);

/// 0 with `info` filled; 2 for PEM text that is not one certificate; 3 for
/// an unknown type. The manager's failures (a wrong PKCS#12 password) are
/// thrown.
std::uint32_t DescribeCertificateSetting(
    Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager& manager,
    const std::string& data, const std::string& password, std::uint32_t type,
    Brix::Kernel::ModuleHost::CertificateInfoData& info);

}  // namespace Brix::Security::Server
