/*
 * Turns table rows into hashes over the descriptor's value columns. Calls go in order:
 * AllColumnsPresent, TakePositions, then RowFingerprint for each row, which reads the positions
 * cached by the second.
 */
#include "database/etl/operators/ImprintOnDiff.h"

#include <algorithm>

#include "database/etl/operators/ImprintOnOperator.h"
#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CImprintOnDiff::CImprintOnDiff(std::shared_ptr<AbstractTable> source, DimensionKey dimension)
    : table(std::move(source)), descriptor(std::move(dimension))
{
}

bool CImprintOnDiff::AllColumnsPresent() const
{
    const std::vector<std::string> names = GetColumnNames(*table);
    for (const auto& column : descriptor.valueColumns)
        if (std::find(names.begin(), names.end(), column) == names.end())
            return false;
    return true;
}

void CImprintOnDiff::TakePositions()
{
    // A repeated call rebuilds the list; appending to the old one would put each column into the
    // hash twice.
    positions.clear();
    for (const auto& column : descriptor.valueColumns)
        positions.push_back(static_cast<std::uint64_t>(table->getColumnIndex(column)));
    valid = true;
}

std::uint32_t CImprintOnDiff::RowFingerprint(std::uint64_t row) const
{
    // The valid flag is not tested here: before TakePositions the list is empty and each row gives
    // the hash of an empty text.
    return CRowKey::Hash(*table, positions, row);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
