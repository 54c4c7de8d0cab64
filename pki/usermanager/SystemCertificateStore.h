#pragma once
// The system certificate store of the server: the PEM certificates and
// revocation lists of the system's trust directories.
#include "pki/stores/CertStoreInterface.h"

#include <memory>
#include <string>
#include <vector>

namespace Brix::Common::Library::CertificateUserManager
{

/// "/etc/ssl/certs/", "/etc/ssl/crl/" and the cryptographic library's default
/// certificate directory, each only when it is a directory.
std::vector<std::string> SystemCertificateDirectories();
/// A store over the directories (certificates and revocation lists alike),
/// watched every 5000 ms, duplicates dropped; not opened yet.
std::shared_ptr<Pki::CertStoreInterface> OpenSystemCertificateStore(
    const std::vector<std::string>& directories);
std::shared_ptr<Pki::CertStoreInterface> OpenSystemCertificateStore();

}  // namespace Brix::Common::Library::CertificateUserManager
