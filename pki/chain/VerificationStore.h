#pragma once
// The flat entry points through which the server verifies peers' chains: a
// verification store over a certificate store with its built-in roots, and
// chain verification from length-prefixed certificate records, optionally for
// a host name or a subject requirement.
#include "pki/certificates/DistinguishedName.h"
#include "pki/certificates/X509CertificateCollection.h"
#include "pki/chain/ChainPolicy.h"
#include "pki/stores/CertificateStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Brix::Pki
{

/// The built-in roots of a verification store, as DER certificates: the two
/// roots of the deployment's own certificate authority and the code-signing
/// roots, read from the shipped roots file.
struct BuiltInRoots
{
    std::vector<ByteArray> ProductRoots;
    std::vector<ByteArray> CodeSigningRoots;
};

/// Reads a roots file (its form: ROOTS.md beside this header): PEM
/// certificates, the product roots first, then a line
/// "# code-signing" and the code-signing roots. False when it cannot be read.
bool LoadBuiltInRoots(const std::string& path, BuiltInRoots& roots);

/// Mode 1: no built-in roots; 2: product roots as set 2 and code-signing
/// roots as set 1; 4: product roots as both sets. Null on failure.
CertificateStore* CreateVerificationStore(CertStoreInterface* store, bool requireStore, int32_t mode,
                                          DownloadClientInterface* httpClient, const BuiltInRoots* roots);
void DestroyVerificationStore(CertificateStore* store) noexcept;

/// The certificates of chain data: 0, or 18 no data, 12 out of memory, 21 a
/// length of 0 or above 0xFFFFFF, 22 a malformed record or no certificate.
int32_t ParseChainData(const uint8_t* chain, uint32_t length,
                       CountedPtr<X509CertificateCollection>& certificates) noexcept;

int32_t VerifyEncodedChain(CertificateStore* store, const uint8_t* chain, uint32_t length, int64_t time,
                           uint32_t flags, const SubjectRequirement* requirement, uint32_t* status,
                           const ChainPolicy* policy) noexcept;
int32_t VerifyEncodedChainForHost(CertificateStore* store, const uint8_t* chain, uint32_t length,
                                  int64_t time, uint32_t flags, const SubjectRequirement* requirement,
                                  uint32_t* status, const char* hostName) noexcept;
int32_t VerifyEncodedChainPlain(CertificateStore* store, const uint8_t* chain, uint32_t length, int64_t time,
                                uint32_t flags, uint32_t* status) noexcept;

/// Chain data: each certificate as a 32-bit host-order length and its bytes.
std::vector<uint8_t> EncodeChainData(const std::vector<ByteArray>& certificates);

}  // namespace Brix::Pki
