#pragma once

#include <string>

#include "database/etl/plan/ForeachFunction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Merges the stored ("old") and the received ("new") state of a client
/// task per row: parameters status, progress, sequence number and occurred,
/// each (old, new) -> destination. An older event changes nothing; a newer
/// one with status 10 only advances the sequence number.
class CMergeTaskStatus final : public CForeachFunction
{
public:
    CMergeTaskStatus() : CForeachFunction(0) {}

    void Process(AbstractTable& input, AbstractTable& output,
                 std::vector<std::uint64_t>& rowPositions) override;
    void GetResultColumns(AbstractTable& input, std::vector<ColumnSpec>& columns) override;

    std::string oldColumns[4];
    std::string newColumns[4];
    std::string destinationColumns[4];
};

/// Turns a task status into the flags running (10, 20), finished
/// successfully (30) and finished with an error (40).
class CTransformTaskStatus final : public CForeachFunction
{
public:
    CTransformTaskStatus() : CForeachFunction(1) {}

    void Process(AbstractTable& input, AbstractTable& output,
                 std::vector<std::uint64_t>& rowPositions) override;
    void GetResultColumns(AbstractTable& input, std::vector<ColumnSpec>& columns) override;

    std::string statusColumn;
    std::string flagColumns[3];
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
