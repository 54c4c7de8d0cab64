#pragma once

#include "database/mappers/types/Mapper.h"
#include "pki/usermanager/CertStoreReadMapper.h"

namespace Brix::Common::Database
{

/// The security store's certificate data as the server's certificate store
/// reads it: the DER encodings of the stored certification authorities and
/// the revocations grouped by issuer. Filed under its mapper type; the
/// certificate user manager takes it as its certificate list source.
class ICertStoreReadMapper : public IMapper,
                             public Brix::Common::Library::CertificateUserManager::ICertStoreReadMapper
{
};

}  // namespace Brix::Common::Database
