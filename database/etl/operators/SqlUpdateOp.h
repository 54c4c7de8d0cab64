#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/operators/ColumnWriter.h"
#include "database/etl/plan/Operator.h"

class otl_nocommit_stream;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;

/// The operator of an UPDATE node: runs one parameterised UPDATE of "tname"
/// per input row, its SET list from the node's columns and its WHERE
/// clause from the condition pairs, sent in arrays of 1,024 rows on a
/// stream that never commits. The stream is flushed and closed before
/// GetNext returns, so every row is updated inside the run's transaction
/// and a failure surfaces there. Produces no output block.
class CSqlUpdateOp final : public COperator
{
public:
    explicit CSqlUpdateOp(const std::shared_ptr<CPlanNode>& node);
    ~CSqlUpdateOp() override;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

    std::unique_ptr<otl_nocommit_stream> stream;
    std::string statementText;
    std::vector<std::int64_t> setColumns;
    std::vector<std::string> setNames;
    std::vector<std::string> setTags;
    ColumnWriters writers;
    std::shared_ptr<COperator> inputOperator;

private:
    void WriteRows(AbstractTable& table, const std::vector<std::int32_t>& setTypes,
                   const std::vector<std::uint64_t>& conditionColumns,
                   const std::vector<std::int32_t>& conditionTypes);

    bool m_pulled = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
