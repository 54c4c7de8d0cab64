#pragma once

#include <memory>
#include <string>

#include "database/etl/operators/ImprintOnDiff.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class CDimensionTableImprints;

/// The check of rows about to be inserted into a dimension table against
/// the table's imprint: the first row of every key gives the fingerprint of
/// its dimension columns; differences from the imprint are logged, never
/// thrown.
class CImprintOnInsert
{
public:
    CImprintOnInsert(std::shared_ptr<AbstractTable> table, DimensionKey descriptor);

    /// Compares the rows with the table's imprint; nothing when the table
    /// has no imprint or the rows lack a dimension column.
    void Run(const CDimensionTableImprints& imprints, const std::string& tableName);

private:
    CImprintOnDiff m_rows;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
