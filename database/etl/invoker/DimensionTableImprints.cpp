/*
 * Looks up a table's imprint through the plan run's manager and selects keys from it. Both
 * functions only forward, so callers can work with the forward declarations alone.
 */
#include "database/etl/invoker/DimensionTableImprints.h"

#include "database/etl/imprint/MemoryTableImprintManager.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::shared_ptr<CMemoryTableInprint> FindImprint(const CDimensionTableImprints& imprints,
                                                 const std::string& tableName)
{
    // The pointer is null when the invoker was built without an imprint manager.
    if (imprints.manager == nullptr)
        return nullptr;
    return imprints.manager->Find(tableName);
}

std::vector<std::int32_t> SelectImprintKeys(const CMemoryTableInprint& imprint,
                                            const boost::unordered_set<std::int32_t>& fingerprints)
{
    return imprint.SelectKeys(fingerprints);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
