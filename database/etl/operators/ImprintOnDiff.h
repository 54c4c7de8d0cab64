#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;

/// The row fingerprints of a table over a dimension's columns: the
/// MurmurHash2 of the text forms of a row's non-null dimension cells, in
/// the descriptor's order. Valid once every dimension column is found.
class CImprintOnDiff
{
public:
    CImprintOnDiff(std::shared_ptr<AbstractTable> table, DimensionKey descriptor);

    /// Whether every dimension column of the descriptor is a column of the table.
    bool AllColumnsPresent() const;
    /// Takes the positions of the dimension columns and becomes valid.
    void TakePositions();
    std::uint32_t RowFingerprint(std::uint64_t row) const;

    std::shared_ptr<AbstractTable> table;
    DimensionKey descriptor;
    std::vector<std::uint64_t> positions;
    bool valid = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
