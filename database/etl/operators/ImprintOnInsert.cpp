/*
 * Checks rows bound for a dimension table against the stored imprint of that table. Run looks up
 * the imprint, tests the columns, reduces the rows to one fingerprint per key through m_rows and
 * hands that map to MergeInserted. A failure count in the result ends in the log, not in an
 * exception.
 */
#include "database/etl/operators/ImprintOnInsert.h"

#include <boost/unordered_map.hpp>

#include "database/etl/imprint/MemoryTableImprint.h"
#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/operators/AdHocFunction.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CImprintOnInsert::CImprintOnInsert(std::shared_ptr<AbstractTable> table, DimensionKey descriptor)
    : m_rows(std::move(table), std::move(descriptor))
{
}

void CImprintOnInsert::Run(const CDimensionTableImprints& imprints, const std::string& tableName)
{
    const auto imprint = FindImprint(imprints, tableName);
    if (!imprint)
        return;
    AbstractTable& table = *m_rows.table;
    const std::string& keyName = m_rows.descriptor.keyColumn;
    // Has to come before the casts to unsigned positions, where the negative index of a missing
    // column would become a huge number.
    if (keyName.empty() || table.getColumnIndex(keyName) < 0 || !m_rows.AllColumnsPresent())
        return;
    m_rows.TakePositions();
    // An unexpected table name is only logged; the comparison still runs.
    if (!IsTextDimensionTable(imprint->name))
        LogEtlError("CImprintOnInsert: unknown imprint to table: " + tableName + ".");

    const auto keyColumn = static_cast<std::uint64_t>(table.getColumnIndex(keyName));
    boost::unordered_map<std::int32_t, std::int32_t> rows;
    // A size hint only: 900 rows reserve room for 300 keys, and the map grows when there are more.
    rows.reserve(table.getRowCount() / 3);
    for (std::uint64_t row = 0; row < table.getRowCount(); ++row)
    {
        if (table.isNullValue(keyColumn, row))
            continue;
        const auto key = GetCellValue<std::int32_t>(table, keyColumn, row);
        // Later rows with a known key are not hashed, so rows with the keys 5, 5, 8 give two
        // entries.
        if (rows.count(key) == 0)
            rows.emplace(key, static_cast<std::int32_t>(m_rows.RowFingerprint(row)));
    }
    const ImprintMergeResult result = imprint->MergeInserted(rows);
    if (result.failureCount != 0)
        LogEtlError("CImprintOnInsert: Database contains records which are different. From table: " +
                    tableName + ", result is " + ToText(result) + ".");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
