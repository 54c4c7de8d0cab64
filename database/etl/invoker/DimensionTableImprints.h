#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/unordered_set.hpp>

#include "database/etl/resource/ETLResource.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CMemoryTableImprintManager;
class CMemoryTableInprint;

/// The dimension-table imprints of a plan run ("dimFingerprint"): the
/// server's imprint manager, not owned, possibly null.
class CDimensionTableImprints final : public CETLResource
{
public:
    explicit CDimensionTableImprints(CMemoryTableImprintManager* imprintManager) : manager(imprintManager) {}

    CMemoryTableImprintManager* manager = nullptr;
};

/// The imprint of the table; empty without a manager or an imprint.
std::shared_ptr<CMemoryTableInprint> FindImprint(const CDimensionTableImprints& imprints,
                                                 const std::string& tableName);
/// The keys of the imprint's entries whose fingerprint is in the set, then its last key.
std::vector<std::int32_t> SelectImprintKeys(const CMemoryTableInprint& imprint,
                                            const boost::unordered_set<std::int32_t>& fingerprints);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
