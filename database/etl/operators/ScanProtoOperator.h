#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/operators/AdHocFunction.h"
#include "database/etl/plan/Operator.h"
#include "database/etl/store/ColumnDescription.h"

namespace Brix::Common::Logs
{
class CSymbolDescriptor;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CBRIXLogContainer;
class CTable;

/// The operator of a SCAN_PROTO node: turns the received logs of one log
/// type (the resource "scan_proto") into one block, a row per log and a
/// column per requested symbol of the log type, then the requested
/// standard columns, the log type's identifier columns and the node's
/// computed columns. Defaults of missing values are written into the logs.
class CScanProtoOperator final : public COperator
{
public:
    explicit CScanProtoOperator(const std::shared_ptr<CPlanNode>& node);

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    /// The column of the scan's own table with its dictionary; nothing for
    /// an empty name.
    CColumnDomain ComputeDomain(const std::string& columnName) override;

    /// Flags of the standard columns the plan names.
    enum StandardColumn : std::size_t
    {
        SourceId = 0,
        Csn = 1,
        SequenceNo = 2,
        KeyframeNo = 3,
    };

    std::vector<std::shared_ptr<const Brix::Common::Logs::CSymbolDescriptor>> symbols;
    std::array<bool, 4> standardColumnFlags{};
    std::vector<ColumnMetadata> metadata;
    std::shared_ptr<CTable> table;
    std::vector<std::shared_ptr<CAdHocFunction>> adHocFunctions;
    AdHocRegistry functionRegistry;

private:
    std::shared_ptr<CBRIXLogContainer> Container();
    /// Appends the standard column when the plan names it (in any case),
    /// under the plan's spelling.
    void AddKnownColumn(const std::string& name, ColumnType type, StandardColumn flag);
    void FillRow(CBRIXLogContainer& logs, std::size_t row, std::int32_t logType, bool delta);

    std::int32_t m_logType = -1;
    bool m_delta = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
