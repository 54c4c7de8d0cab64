#pragma once

#include <string>
#include <vector>

#include "pki/usermanager/CertStoreReadMapperAdapter.h"

namespace Brix::Testing
{

/// Everything the database-backed certificate store hands out: the
/// certificates' bytes and, per revocation list,
/// "<issuer blob>:<serial blob>@<seconds>,...".
struct CertStoreContents
{
    std::vector<std::string> certificates;
    std::vector<std::string> crls;
};

/// Walks the store's certificates and revocation lists in the order it hands them out.
CertStoreContents EnumerateCertStore(
    Common::Library::CertificateUserManager::CCertStoreReadMapperAdapter& store);

}  // namespace Brix::Testing
