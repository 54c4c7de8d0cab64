#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class CScanPlanNode;
class IExecutorEngine;

/// A duplicate row and the first row that carries the same values.
using DuplicatePair = std::pair<std::uint64_t, std::uint64_t>;

/// The check of a scanned dimension table for rows whose "duplicate"
/// "values" codes repeat an earlier row's; it only reports.
class CDuplicateValuesDetector
{
public:
    /// Throws "CDuplicateValuesDetector: engine parameter is null" without
    /// an engine; logs an error when a "keys" or "values" column is missing.
    CDuplicateValuesDetector(std::shared_ptr<CScanPlanNode> node, AbstractTable* table,
                             IExecutorEngine* engine);

    void VerifyColumns();
    /// Appends every duplicate with its origin, in row order.
    void Detect(std::vector<DuplicatePair>& pairs) const;
    /// The warning text listing the pairs up to the one past the limit.
    std::string FormatDuplicates(const std::vector<DuplicatePair>& pairs, std::uint64_t limit) const;
    /// The texts of the row's key cells joined by "-".
    std::string FormatKey(std::uint64_t row) const;

    bool ready = false;

private:
    std::shared_ptr<CScanPlanNode> m_node;
    AbstractTable* m_table;
    IExecutorEngine* m_engine;
    std::vector<std::uint64_t> m_valueColumns;
    std::vector<std::uint64_t> m_keyColumns;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
