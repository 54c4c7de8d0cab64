#include "database/mappers/policies/PoliciesManagementMapper.h"

#include "database/mappers/policies/NotBuilt.h"

// Import and export of policies through the configuration engine.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CPoliciesManagementMapper::ImportPolicies(IAuditLog&, const CUserContext&, const ExportedPolicies&,
                                               IConfigEngineModuleResource&, UuidBytes&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::ImportPolicies");
}

void CPoliciesManagementMapper::ExportPolicies(IAuditLog&, const std::string&, const UuidMessages&,
                                               ExportedPolicies&, std::vector<std::string>&,
                                               IConfigEngineModuleResource&)
{
    ThrowNotBuilt("CPoliciesManagementMapper::ExportPolicies");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
