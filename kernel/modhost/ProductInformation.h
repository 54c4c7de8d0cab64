#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Brix::Kernel::ModuleHost
{

/// The product texts that modules read through the product-information
/// service; set once, before modules run.
struct HostProductTexts
{
    std::string updatableModulesDirectory;
    std::string productType;
    std::string productName;
    std::string productVersion;
    std::string productInstanceId;
};
void SetHostProductTexts(HostProductTexts texts);

/// The global product-code text of the configuration engine, also part of
/// the product information. Safe on any thread.
void SetGlobalProductCodeText(std::string text);
std::string GetGlobalProductCodeText();

/// What a certificate-information provider fills in.
struct CertificateInfoData
{
    std::string name;
    std::string issuer;
    std::string subject;
    std::string pem;
    std::uint64_t validFrom = 0;
    std::uint64_t validTo = 0;
    std::uint32_t certificateType = 0;
};

/// (blob, password, certificate type, out data): 0 when the data is filled.
using CertificateInfoProvider =
    std::function<std::uint32_t(const std::string&, const std::string&, std::uint32_t, CertificateInfoData&)>;

/// Replaces the certificate-information provider that modules reach
/// through the host; until one is set the answer is 1.
void SetCertificateInfoProvider(CertificateInfoProvider provider);
/// Puts the default provider (answer 1, data untouched) back.
void RestoreDefaultCertificateInfoProvider();

}  // namespace Brix::Kernel::ModuleHost
