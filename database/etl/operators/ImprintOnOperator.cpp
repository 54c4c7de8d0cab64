/*
 * Hashes rows over chosen columns and compares scanned dimension rows with a stored imprint. The
 * constructor resolves the column names to positions once and sets valid only if that succeeds. A
 * scan then calls ComputeImprintIfRequired per row, which collects key and hash in pairs, and
 * CheckImprint at the end, which merges the pairs into the imprint and logs the outcome.
 * CRowKey::Hash is the common base of the row hashes.
 */
#include "database/etl/operators/ImprintOnOperator.h"

#include <exception>
#include <stdexcept>
#include <unordered_set>

#include "database/duplicity/BasicBloomFilter.h"
#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/ValueDispatch.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

// Builds one text from the cells in the order of keyColumns and hashes it, so the same columns in
// another order can give another hash. Cells "ab", null and "c" are hashed as "abc"; a row with
// only null cells is hashed as the empty text.
std::uint32_t CRowKey::Hash(AbstractTable& table, const std::vector<std::uint64_t>& keyColumns,
                            std::uint64_t row)
{
    std::string text;
    for (const std::uint64_t column : keyColumns)
    {
        if (table.isNullValue(column, row))
            continue;
        const std::int32_t code = table.getSurrogateValue(column, row);
        text +=
            VisitValueType(table.getColumnDescription(column, 0).dataType,
                           [&]<class T>() {
                               // The column's data type selects T; a dictionary of another value
                               // type makes the reference cast throw std::bad_cast.
                               return dynamic_cast<const BaseDictionary<T>&>(*table.getDictionary(column, 0))
                                   .getStringForCode(code);
                           });
    }
    return DuplicityDetection::MurmurHash2(text.data(), text.size(), 0);
}

CImprintOnOperator::CImprintOnOperator(std::shared_ptr<AbstractTable> source, ImprintKeys columns,
                                       IExecutorEngine* owner)
    : table(std::move(source)), keys(std::move(columns)), engine(owner)
{
    if (engine == nullptr)
        throw std::runtime_error("CImprintOnOperatorBase: engine parameter is null");
    // With no column named at all the check is simply off: the object stays invalid and nothing is
    // logged.
    if (keys.dimensionColumn.empty() && keys.keyColumns.empty())
        return;
    const std::vector<std::string> names = GetColumnNames(*table);
    const std::unordered_set<std::string> present(names.begin(), names.end());
    bool allPresent = present.count(keys.dimensionColumn) != 0;
    for (const auto& key : keys.keyColumns)
        allPresent = allPresent && present.count(key) != 0;
    if (!allPresent)
    {
        LogEtlError("CImprintOnOperator: cannotFindDimColumnInColumns -> INVALID");
        return;
    }
    // Positions are taken only after every name was found, so no negative index reaches the
    // unsigned casts.
    dimensionColumnIndex = table->getColumnIndex(keys.dimensionColumn);
    for (const auto& key : keys.keyColumns)
        keyColumnIndexes.push_back(static_cast<std::uint64_t>(table->getColumnIndex(key)));
    valid = true;
}

std::uint32_t CImprintOnOperator::Hash(std::uint64_t row) const
{
    return CRowKey::Hash(*table, keyColumnIndexes, row);
}

void CImprintOnScan::ComputeImprintIfRequired(std::uint64_t row)
{
    if (!valid)
        return;
    try
    {
        // The index is still -1 in an invalid object, which is why valid is tested before this
        // cast.
        const auto column = static_cast<std::uint64_t>(dimensionColumnIndex);
        const auto& dictionary =
            dynamic_cast<const BaseDictionary<std::int32_t>&>(*table->getDictionary(column, row));
        const std::int32_t key = dictionary.getValueForCode(table->getSurrogateValue(column, row));
        // The hash is computed before the vector is touched, so a row that throws leaves no pair
        // behind.
        pairs.push_back({key, static_cast<std::int32_t>(Hash(row))});
    }
    catch (const std::exception& error)
    {
        LogEtlError("CImprintOnScan::ComputeImprintIfRequired failed on row " + std::to_string(row) +
                    " with '" + error.what() + "'.");
    }
}

void CImprintOnScan::CheckImprint(const std::string& tableName)
{
    // Returning here also spares a scan without pairs the resource lookup, which can fail.
    if (pairs.empty())
        return;
    const auto imprints = GetResource<CDimensionTableImprints>(*engine, "dimFingerprint");
    const auto imprint = FindImprint(*imprints, tableName);
    if (!imprint)
        return;
    if (!IsTextDimensionTable(tableName))
        LogEtlError("CImprintOnScan: unknown imprint to table: " + tableName + ".");
    std::vector<ImprintPair> collected = std::move(pairs);
    // A moved-from vector has unspecified content; clearing it ensures that a second call does not
    // merge the same rows again.
    pairs.clear();
    const ImprintMergeResult result = imprint->MergeScanned(collected);
    // New rows are expected while the imprint is first filled: 5 new rows and no failures are
    // silent when initial is set, but logged otherwise. Failures are logged in both cases.
    if (result.failureCount != 0 || (result.newCount != 0 && !result.initial))
        LogEtlError(
            "CImprintOnScan: Database contains records which are different or not included in "
            "imprint. From table: " +
            tableName + ", result is " + ToText(result) + ".");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
