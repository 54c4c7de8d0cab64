// Placeholders until the operations of this group are built.
#include <stdexcept>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Throws a std::logic_error for moving objects and for looking up an id, while RegisterChange
// accepts its arguments and returns without effect.
void CSecurityManagementMapper::ModifyObjectPlacement(
    CSecurityManagementMapper::IAuditLog*, const std::string&,
    const std::vector<CSecurityManagementMapper::StaticObjectIdentification>&,
    const CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::ModifyObjectPlacement is not built yet");
}

// Nothing is written to the transaction and the record is not read, so a caller proceeds as after
// a successful call.
void CSecurityManagementMapper::RegisterChange(CTransactionWork&, std::int32_t, std::int32_t,
                                               const std::string&, const std::string&, std::int32_t,
                                               std::int64_t, std::int64_t, const CDatabaseRecord&)
{
}

// No number such as 0 or -1 stands for an unknown uuid here; failure reaches the caller as an
// exception alone.
std::int32_t CSecurityManagementMapper::GetIdForUuid(CTransactionWork&, const std::string&)
{
    throw std::logic_error("CSecurityManagementMapper::GetIdForUuid is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
