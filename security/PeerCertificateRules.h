#pragma once
// The rules a new peer certificate is made by: the names of its subject
// alternative name, the product word its common name must hold, and the
// localized error identifier of a failure of the signing.

#include <cstdint>
#include <string>
#include <vector>

namespace Brix::Security::Server
{

/// Localized error identifiers of the certificate operations.
namespace CertificateErrors
{
constexpr std::uint64_t kAuthorityOperationFailed = 0x0000000100000103;
constexpr std::uint64_t kPeerCertificateRefused = 0x0000000100000104;
constexpr std::uint64_t kValidityNotCovered = 0x0000000100000105;
constexpr std::uint64_t kAuthorityWithoutPrivateKey = 0x0000000100000107;
constexpr std::uint64_t kCorruptedAuthorityBlob = 0x0000000100000582;
constexpr std::uint64_t kWrongAuthorityPassPhrase = 0x0000000100000597;
constexpr std::uint64_t kIssuerNotFound = 0x0000000400000014;
}  // namespace CertificateErrors

/// `host` split at every space, comma and semicolon; adjacent separators
/// give empty names, the order is kept.
std::vector<std::string> SplitPeerHostNames(const std::string& host);

/// Throws unless `commonName` fits `product` (the product enumeration's
/// number): agents, proxies and servers need their own word and neither of
/// the other two; a few products are not checked; the rest are refused.
void CheckPeerProductName(std::int32_t product, const std::string& commonName);

/// The identifier for a failure text of the peer certificate's signing.
std::uint64_t PeerCertificateErrorId(const std::string& text);

}  // namespace Brix::Security::Server
