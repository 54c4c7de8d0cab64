#include "database/mappers/policies/NotBuilt.h"
#include "database/mappers/policies/PolicyTargetResolver.h"

// A removed policy taken out of the relations of its targets.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CPolicyTargetResolver::RemovePolicyFromRelations(CTransactionWork&, const std::string&,
                                                      const std::string&)
{
    ThrowNotBuilt("CPolicyTargetResolver::RemovePolicyFromRelations");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
