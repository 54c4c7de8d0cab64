/*
 * Builds the selects that read stored logs and registers a factory for each log type and kind of
 * read with a CDataSchema. Catalogue entries all go through CLogReaderBuilder, while the computer
 * connected event has three hand-written selects over the aggregate table. A factory runs only
 * when a read asks for it, and each run makes a new select object around the row creator it is
 * given. Loading only fills the registry, so it must come before the registry is shared.
 */
#include "database/logmappers/DataSchemaGenerated.h"

#include <utility>

#include "database/cleanup/ConditionFromText.h"
#include "database/logmappers/FuncBuilders.h"
#include "database/logmappers/LogReaderBuilder.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

using Cleanup::AppendAndCondition;
using Cleanup::MakeConditionFromText;

constexpr std::int32_t kComputerUuid = 107;
constexpr std::int32_t kComputerUuidCopy = 115;
constexpr std::int32_t kConnected = 113;
constexpr std::int32_t kConnectedTime = 114;
constexpr std::int32_t kRemoteHost = 3162;

const char* const kTable = "tbl_computers_aggr";
const char* const kConnectedOnly = "A.computer_connected IS NOT NULL";

// Connected computers above ":p1" in computer order, at most ":p2" of them.
void SetConnectedRange(CSelectObjectSerializable& select)
{
    // The comparison is strict, so ":p1" is the last computer already read: with 100 the next row
    // has an id of 101 or more.
    auto condition = MakeConditionFromText("A.computer_id>:p1<bigint>");
    select.SetWhere(std::move(AppendAndCondition(condition, kConnectedOnly)));
    select.SetLimit(":p2<bigint>");
    // Together with the limit, the order makes a read return the lowest matching ids, so its last
    // row holds the highest one and can serve as the next ":p1".
    select.SetOrder({"A.computer_id"});
}

std::shared_ptr<CSelectObjectSerializable> ComputerConnectedReadData(CDataSchema::RowCreator creator)
{
    auto select = std::make_shared<CSelectObjectSerializable>(std::move(creator));
    select->SetTable(kTable, "A");
    // One column feeds two symbols: the composite hands the same UUID to the setters for 107 and
    // 115.
    select->AddSelect("A.computer_uuid", BuildCompositeCall({BuildAddSymbolUuidCall(kComputerUuid),
                                                             BuildAddSymbolUuidCall(kComputerUuidCopy)}));
    select->AddSelect("A.computer_id", BuildSetPrimaryKeyCall());
    // No column is read for this symbol. The default function passes 1 to the setter of symbol 113
    // for every row, which holds because the condition admits connected computers only.
    select->AddDummySelect(BuildDefaultCall(BuildAddSymbolIntegerCall(kConnected), "1"));
    select->AddSelect("A.computer_connected", BuildAddSymbolTimeCall(kConnectedTime));
    select->AddSelect("A.remote_host", BuildAddSymbolStringCall(kRemoteHost));
    SetConnectedRange(*select);
    return select;
}

std::shared_ptr<CSelectObjectSerializable> ComputerConnectedReadRowLength(CDataSchema::RowCreator creator)
{
    auto select = std::make_shared<CSelectObjectSerializable>(std::move(creator));
    select->SetTable(kTable, "A");
    // Each length select adds to the row's length, so the row ends with the sum over its three
    // measured columns. The range is the same as in the data read, so equal bounds select the same
    // computers.
    select->AddSelectLength("A.computer_uuid", "computer_uuid", BuildAddColumnLengthCall());
    select->AddSelect("A.computer_id", BuildSetPrimaryKeyCall());
    select->AddSelectLength("A.computer_connected", "computer_connected", BuildAddColumnLengthCall());
    select->AddSelectLength("A.remote_host", "remote_host", BuildAddColumnLengthCall());
    SetConnectedRange(*select);
    return select;
}

std::shared_ptr<CSelectObjectSerializable> ComputerConnectedTopOffset(CDataSchema::RowCreator creator)
{
    auto select = std::make_shared<CSelectObjectSerializable>(std::move(creator));
    select->SetTable(kTable, "A");
    // An aggregate without grouping returns one row even when no computer matches, and the maximum
    // is then NULL.
    select->AddSelect("max(A.computer_id) maxComputer", BuildSetPrimaryKeyCall());
    select->SetWhere(MakeConditionFromText(kConnectedOnly));
    return select;
}

}  // namespace

void CDataSchemaGenerated::Load(CDataSchema& schema)
{
    LoadGenerated(schema);
    LoadManual(schema);
}

void CDataSchemaGenerated::LoadGenerated(CDataSchema& schema)
{
    using Register = void (CDataSchema::*)(std::int32_t, const CDataSchema::SelectFactory&);
    // Pairs each bit of an entry's kinds mask with the registry method that takes its factory. An
    // entry with only the read data and top offset bits set is registered twice and leaves the
    // other three maps alone.
    static const std::pair<LogReaderKind, Register> kinds[] = {
        {kReadData, &CDataSchema::RegisterReadDataFactory},
        {kReadRowLength, &CDataSchema::RegisterReadRowLengthFactory},
        {kReadByPrimary, &CDataSchema::RegisterReadByPrimaryFactory},
        {kReadStateByUuid, &CDataSchema::RegisterReadStateByUuidFactory},
        {kTopOffset, &CDataSchema::RegisterTopOffsetFactory},
    };
    // The entries are static data, so the factories may keep references to them.
    for (const LogReaderEntry& entry : GetLogReaderCatalogue())
        for (const auto& [kind, registerFactory] : kinds)
            if (entry.kinds & kind)
                (schema.*registerFactory)(
                    entry.logType, [&entry, kind = kind](CDataSchema::RowCreator creator)
                    { return CLogReaderBuilder::Build(entry, kind, std::move(creator)); });
}

void CDataSchemaGenerated::LoadManual(CDataSchema& schema)
{
    // Read data and read row length are registered together because Serialize throws when the two
    // cover different log types.
    schema.RegisterReadDataFactory(kComputerConnectedEvent, &ComputerConnectedReadData);
    schema.RegisterReadRowLengthFactory(kComputerConnectedEvent, &ComputerConnectedReadRowLength);
    schema.RegisterTopOffsetFactory(kComputerConnectedEvent, &ComputerConnectedTopOffset);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
