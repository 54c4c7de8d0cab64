#pragma once

#include <string>

namespace Brix::Common::Library::CertificationAuthority
{

/// A private key and its certificate chain as PEM texts, the form TLS
/// servers load: the key unencrypted (it lives only in memory), the chain
/// with the leaf first.
struct PemKeyAndChain
{
    std::string key;
    std::string chain;
};

/// The key and chain of a stored certificate of the given type: 1 PEM text
/// holding key and certificate blocks (taken as they are), 2 PKCS#12 bytes
/// opened with `password`, 3 DER objects one after the other (certificates,
/// then the private key), re-encoded. Throws std::runtime_error when the
/// content holds no key or no certificate, for a PKCS#12 file that does not
/// open, and for any other type. The texts of the errors never carry the
/// password.
PemKeyAndChain ConvertToPemKeyAndChain(const std::string& content, const std::string& password, int type);

}  // namespace Brix::Common::Library::CertificationAuthority
