#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/imprint/MemoryTableImprint.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class IExecutorEngine;

/// The 32-bit hash of a row over key columns: MurmurHash2 (seed 0) of the
/// text forms of the row's non-null key cells, joined without separator.
class CRowKey
{
public:
    static std::uint32_t Hash(AbstractTable& table, const std::vector<std::uint64_t>& keyColumns,
                              std::uint64_t row);
};

/// Which dimension rows an imprint check compares: the column that holds
/// the dimension key and the columns whose texts make the row's hash.
struct ImprintKeys
{
    std::string dimensionColumn;
    std::vector<std::string> keyColumns;
};

/// The imprint check set-up that the scan and the write operator share: the
/// table and the positions of its key columns in it. Valid only
/// when every named column is a column of the table.
class CImprintOnOperator
{
public:
    /// Throws "CImprintOnOperatorBase: engine parameter is null" without an
    /// engine; logs "CImprintOnOperator: cannotFindDimColumnInColumns ->
    /// INVALID" when a named column is missing.
    CImprintOnOperator(std::shared_ptr<AbstractTable> table, ImprintKeys keys, IExecutorEngine* engine);

    /// The hash of the row over the key columns.
    std::uint32_t Hash(std::uint64_t row) const;

    std::shared_ptr<AbstractTable> table;
    ImprintKeys keys;
    std::vector<std::uint64_t> keyColumnIndexes;
    bool valid = false;
    IExecutorEngine* engine = nullptr;
    std::int64_t dimensionColumnIndex = -1;
};

/// The scan's imprint check: the (dimension key, row hash) pairs of the
/// scanned rows, compared after the last row with the stored imprint of the
/// scanned table.
class CImprintOnScan : public CImprintOnOperator
{
public:
    using CImprintOnOperator::CImprintOnOperator;

    /// When valid, collects the row's pair; a standard exception is logged
    /// with the row and the scan goes on.
    void ComputeImprintIfRequired(std::uint64_t row);
    /// Compares the collected pairs with the table's imprint of the
    /// "dimFingerprint" resource and logs what differs. Fails only when pairs
    /// were collected and the resource is missing or of another class.
    void CheckImprint(const std::string& tableName);

    std::vector<ImprintPair> pairs;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
