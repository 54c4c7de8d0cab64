/*
 * Turns a batch of received log records into one table with a row per record and hands it out as a
 * single block. Init fetches the batch from the engine's resources, requires one log type
 * throughout, and lays out the columns in a fixed order: matched symbols, standard columns,
 * identifier columns, computed columns. On its first call GetNext fills the rows through FillRow,
 * which follows that order with a running column number, so a change to one needs the same change
 * in the other.
 */
#include "database/etl/operators/ScanProtoOperator.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/etl/invoker/BRIXLogContainer.h"
#include "database/etl/operators/LogTypeIdentifierColumns.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/ScanPlanNode.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Blob.h"
#include "database/etl/store/Table.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace Logs = Brix::Common::Logs;

namespace
{

constexpr const char* kResource = "scan_proto";
// Symbols with this tag are not scanned.
constexpr std::int32_t kUnscannedTag = 14;

// Used on both sides of a name comparison to make it ignore case. The lambda takes unsigned char
// because std::toupper is undefined for negative values, which a plain char can hold.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Only string symbols pass a width of their own; the other columns take 512.
ColumnMetadata Column(const std::string& name, ColumnType type, std::int32_t width = 512)
{
    return ColumnMetadata{name, type, width, ColumnMetadataType::Plain, kColumnOptions};
}

// The column types chosen here must match what StoreSymbol writes for the same symbol type: a
// Bool, for example, becomes a 16-bit column and is stored as 1 or 0.
ColumnMetadata SymbolColumn(const std::string& name, const Logs::CSymbolDescriptor& symbol)
{
    switch (symbol.GetDataType())
    {
        case Logs::SymbolDataType::Bool:
            return Column(name, ColumnType::INT16);
        case Logs::SymbolDataType::Int:
        case Logs::SymbolDataType::ResId:
            return Column(name, ColumnType::INT64);
        case Logs::SymbolDataType::Double:
            return Column(name, ColumnType::DOUBLE_TYPE);
        case Logs::SymbolDataType::String:
            return Column(name, ColumnType::STRING, static_cast<std::int32_t>(symbol.GetOtlLength()));
        case Logs::SymbolDataType::TimeDate:
            return Column(name, ColumnType::DATE_TIME);
        case Logs::SymbolDataType::Uuid:
            return Column(name, ColumnType::UUID);
        case Logs::SymbolDataType::Blob:
            return Column(name, ColumnType::BLOB_TYPE);
        default:
            throw std::runtime_error("Unexpected symbol type");
    }
}

// Types other than the 16-bit and 64-bit integers end up as INT32.
ColumnType IdentifierColumnType(DataType type)
{
    switch (type)
    {
        case DataType::Int16Type:
            return ColumnType::INT16;
        case DataType::Int64Type:
            return ColumnType::INT64;
        default:
            return ColumnType::INT32;
    }
}

// Stores a value in its dictionary form: the dictionary yields a code for the value, and the cell
// holds that code.
template <class T>
void StoreCell(AbstractTable& table, std::uint64_t column, std::uint64_t row, const T& value)
{
    // The reference cast throws std::bad_cast when the column's dictionary is for another type, so
    // a wrong pairing of column and value doesn't go unnoticed.
    auto& dictionary = dynamic_cast<BaseDictionary<T>&>(*table.getDictionary(column, row));
    table.setSurrogateValue0(column, row, dictionary.getCodeForValue(value));
}

// The clamps keep a bad number from wrapping into a good one on the cast to 16 bits. A day of
// 65537 would become 1, but is clamped to 65535 and refused by the date library; a negative day
// becomes 0 and is refused as well.
boost::posix_time::ptime ToTimePoint(const Logs::ISymbolContainer::UTCTime& time)
{
    // Checked day, month, year in this order, each with the date library's error.
    const boost::gregorian::greg_day day(static_cast<unsigned short>(std::clamp(time.day(), 0, 0xffff)));
    const boost::gregorian::greg_month month(
        static_cast<unsigned short>(std::clamp(time.month(), 0, 0xffff)));
    const boost::gregorian::greg_year year(static_cast<unsigned short>(std::clamp(time.year(), 0, 0xffff)));
    const boost::gregorian::date date(year, month, day);
    const std::int64_t hour = time.hour();
    const std::int64_t minute = time.minute();
    const std::int64_t second = time.second();
    // 01:02:03 gives 3600 + 120 + 3 = 3723. The 64-bit operands keep a large hour count from
    // overflowing in the product.
    std::int64_t seconds = hour * 3600 + minute * 60 + second;
    // One negative part makes the whole offset negative. Hour -1 with minute 30 gives -(3600 +
    // 1800) = -5400 seconds, which is 22:30 on the day before.
    if (hour < 0 || minute < 0 || second < 0)
        seconds = -(std::abs(hour) * 3600 + std::abs(minute) * 60 + std::abs(second));
    return boost::posix_time::ptime(date, boost::posix_time::seconds(static_cast<long>(seconds)));
}

// The generator also accepts forms without dashes or with braces. The length test comes first and
// leaves only the dashed form of 36 characters; a wrong character within it still makes the
// generator throw.
boost::uuids::uuid ToUuid(const std::string& text)
{
    if (text.size() != 36)
        throw std::runtime_error("Uuid required 36chars, but " + std::to_string(text.size()) +
                                 " is available");
    return boost::uuids::string_generator()(text);
}

// Writes the symbol's default into the log when it has no value for the id.
void ApplyDefault(Logs::ISymbolContainer& values, std::int32_t id, const Logs::CSymbolDescriptor& symbol)
{
    const auto& text = symbol.GetTags().GetDefaultValue();
    // A value already in the log wins over the default, and a symbol without a default leaves the
    // log as it is.
    if (values.Contains(id) || !text)
        return;
    switch (symbol.GetDataType())
    {
        case Logs::SymbolDataType::Bool:
            // Any text other than "0" counts as true.
            values.AddBool(id, *text != "0");
            break;
        case Logs::SymbolDataType::Int:
            // The whole text must be a number: "12a" throws boost::bad_lexical_cast and ends the
            // scan.
            values.AddInt64(id, boost::lexical_cast<std::int64_t>(*text));
            break;
        case Logs::SymbolDataType::ResId:
            values.AddResourceId(id, boost::lexical_cast<std::int64_t>(*text));
            break;
        case Logs::SymbolDataType::String:
            // Two single quotes are how a default spells the empty string; other texts are taken
            // as they stand.
            values.AddString(id, *text == "''" ? std::string() : *text);
            break;
        // The remaining types take no default, so a missing value stays missing and FillRow writes
        // null.
        default:
            break;
    }
}

// The caller must have checked that the log contains the id. The symbol type selects both the
// getter and the cell type, in line with the column that SymbolColumn made.
void StoreSymbol(AbstractTable& table, std::uint64_t column, std::uint64_t row,
                 const Logs::ISymbolContainer& values, std::int32_t id, Logs::SymbolDataType type)
{
    switch (type)
    {
        case Logs::SymbolDataType::Bool:
            SetCellValue(table, column, row, static_cast<std::int16_t>(values.GetBool(id) ? 1 : 0));
            break;
        case Logs::SymbolDataType::Int:
            SetCellValue(table, column, row, values.GetInt64(id));
            break;
        case Logs::SymbolDataType::ResId:
            SetCellValue(table, column, row, values.GetResourceId(id));
            break;
        case Logs::SymbolDataType::Double:
            SetCellValue(table, column, row, values.GetDouble(id));
            break;
        case Logs::SymbolDataType::String:
            SetCellValue(table, column, row, values.GetString(id));
            break;
        case Logs::SymbolDataType::TimeDate:
            StoreCell(table, column, row, ToTimePoint(values.GetTime(id)));
            break;
        case Logs::SymbolDataType::Uuid:
            StoreCell(table, column, row, ToUuid(values.GetUuid(id).uuid()));
            break;
        case Logs::SymbolDataType::Blob:
        {
            const std::string& bytes = values.GetBlob(id);
            StoreCell(table, column, row, brix_blob_t(bytes.begin(), bytes.end()));
            break;
        }
        default:
            throw std::runtime_error("Unexpected symbol type");
    }
}

}  // namespace

// The registry is filled here so that Init can create the plan's computed columns from it.
CScanProtoOperator::CScanProtoOperator(const std::shared_ptr<CPlanNode>& node) : COperator(node)
{
    RegisterAdHocFunctions(functionRegistry);
}

// Called by Init and again by GetNext, so the resource has to stay registered between the two. A
// missing entry and an entry of another class give different errors.
std::shared_ptr<CBRIXLogContainer> CScanProtoOperator::Container()
{
    auto& resources = engine->GetResources();
    const auto found = resources.find(kResource);
    if (found == resources.end())
        throw std::runtime_error("CScanProtoOperator::Init(): resource 'scan_proto' was not found.");
    auto logs = std::dynamic_pointer_cast<CBRIXLogContainer>(found->second);
    if (!logs)
        throw std::runtime_error("CScanProtoOperator::Init(): resource is not 'CBRIXLogContainer'.");
    return logs;
}

// Adds the column only when the plan names it, in the plan's own spelling. The flag is set
// together with the column, because FillRow advances its column number only for flagged ones.
void CScanProtoOperator::AddKnownColumn(const std::string& name, ColumnType type, StandardColumn flag)
{
    const std::string wanted = Upper(name);
    for (const auto& [columnName, column] : planNode->columns)
        if (Upper(column->src) == wanted)
        {
            metadata.push_back(Column(column->src, type));
            standardColumnFlags[flag] = true;
            return;
        }
}

void CScanProtoOperator::Init()
{
    planNode->ComputeRoots();
    auto& node = NodeAs<CScanPlanNode>(planNode, "CScanPlanNode::dynamic_cast<>");
    if (engine == nullptr)
        throw std::runtime_error("CScanProtoOperator::Init(): engine is not initialized.");
    const auto logs = Container();
    symbols.clear();
    metadata.clear();
    standardColumnFlags = {};

    if (logs->metadata.empty())
    {
        // Nothing was received: the block keeps the plan's columns and no rows.
        for (const auto& [columnName, column] : node.columns)
            metadata.push_back(Column(column->src, ColumnType::STRING));
    }
    else
    {
        // The first record sets the type for the batch. The rest must agree, because one symbol
        // list and one table layout serve all the rows.
        m_logType = logs->metadata.front()->GetLogType();
        for (const auto& record : logs->metadata)
            if (record->GetLogType() != m_logType)
                throw std::runtime_error(
                    "CScanProtoOperator::Init(): list of data contains different log types.");
        const auto& descriptor = Logs::GetLogTypeRegistry().GetLogDescriptor(m_logType);
        const auto& typeSymbols = descriptor->GetTypeSymbols();
        if (typeSymbols.IsDeltaSymbolType(m_logType))
            m_delta = true;
        else if (!typeSymbols.IsEventSymbolType(m_logType))
            throw std::runtime_error("Log is not event and not delta");
        // Delta and event logs have separate symbol lists, and the same choice later decides which
        // of a symbol's two ids FillRow reads.
        const auto& list = m_delta ? descriptor->GetDeltaSymbols() : descriptor->GetEventSymbols();
        for (const auto& symbol : list)
        {
            if (symbol->GetTags().HasTag(kUnscannedTag))
                continue;
            // Columns follow the descriptor's symbol order, not the plan's. A symbol that the plan
            // doesn't name gets no column and isn't read from the logs.
            const std::string wanted = Upper(symbol->GetSymbolOriginalName());
            for (const auto& [columnName, column] : node.columns)
                if (Upper(column->src) == wanted)
                {
                    // Both lists grow together and symbols come first, so symbols[i] fills table
                    // column i.
                    symbols.push_back(symbol);
                    metadata.push_back(SymbolColumn(column->src, *symbol));
                    break;
                }
        }
        // These four calls must keep the order in which FillRow tests the flags, or values would
        // land in their neighbours' columns.
        AddKnownColumn("sourceuuid_id", ColumnType::INT32, SourceId);
        AddKnownColumn("sequence_no", ColumnType::INT64, SequenceNo);
        AddKnownColumn("keyframe_no", ColumnType::INT64, KeyframeNo);
        AddKnownColumn("csn", ColumnType::INT64, Csn);
        // Identifier columns are added without asking the plan, so the plan has to list them too
        // for the count check below to pass.
        for (const auto& identifier : IdentifierColumnsOf(m_logType))
            metadata.push_back(Column(identifier.name, IdentifierColumnType(identifier.type)));
    }

    for (const auto& scalar : node.scalars)
    {
        auto function = CreateAdHocFunction(functionRegistry, scalar.second);
        // The conversion goes through the number, so DataType and ColumnType must use equal
        // numbers for equal types.
        metadata.push_back(
            Column(function->column, ColumnType(static_cast<std::int32_t>(function->GetOutputType()))));
        adHocFunctions.push_back(function);
    }
    // Catches plan columns that nothing above supplied: if the plan lists six and one matches no
    // symbol, standard or identifier column, only five were built and the scan stops here.
    if (node.columns.size() != metadata.size())
        throw std::runtime_error("Number of columns in " + node.name +
                                 " is different from SQL select_clause.");
    table = std::make_shared<CTable>(metadata);
    // Walk looks up columns by name, so the table must be complete. It is source and target at
    // once, as computed columns read other cells of their own row.
    if (!logs->metadata.empty())
        for (const auto& function : adHocFunctions)
            function->Walk(*table, *table);
    engine->GetRegisteredTables()[table] = 0;
    TakeChildOperators();
}

// Needs Init to have run, since the table is created there.
CColumnDomain CScanProtoOperator::ComputeDomain(const std::string& columnName)
{
    return OwnColumnDomain(*this, table, columnName);
}

std::shared_ptr<CBlock> CScanProtoOperator::GetNext(std::int32_t)
{
    // The rows are filled once; later calls return the same block whatever id they ask for.
    if (outputBlock)
        return outputBlock;
    outputBlock = std::make_shared<CBlock>();
    outputBlock->table = table;
    const auto logs = Container();
    const std::int64_t wallStart = WallNanosecondsNow();
    for (std::size_t row = 0; row < logs->metadata.size(); ++row)
        FillRow(*logs, row, m_logType, m_delta);
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    rowCount = logs->metadata.size();
    return outputBlock;
}

// The container's lists run in parallel: data, metadata, sourceIds, csns and idLookups at one
// index describe the same record.
void CScanProtoOperator::FillRow(CBRIXLogContainer& logs, std::size_t row, std::int32_t logType, bool delta)
{
    AbstractTable& cells = *table;
    Logs::ISymbolContainer& values = *logs.data[row];
    std::uint64_t column = 0;
    for (const auto& symbol : symbols)
    {
        const std::int32_t id = delta ? symbol->GetDeltaSymbolType() : symbol->GetEventSymbolType();
        if (id >= 0)
        {
            // Has to come before the Contains test, which then sees a default just written as an
            // ordinary value. It changes the log container itself, not a copy.
            ApplyDefault(values, id, *symbol);
            if (values.Contains(id))
                StoreSymbol(cells, column, row, values, id, symbol->GetDataType());
            else
                cells.setNullValue0(column, row);
        }
        // Advances for every symbol, whichever path was taken, so the later columns keep their
        // places.
        ++column;
    }
    const Logs::IMetadata& record = *logs.metadata[row];
    if (standardColumnFlags[SourceId])
        SetCellValue(cells, column++, row, static_cast<std::int32_t>(logs.sourceIds[row]));
    // A negative sequence number is replaced by the record's CSN: -1 with CSN 500 stores 500. Zero
    // is kept.
    if (standardColumnFlags[SequenceNo])
        SetCellValue(
            cells, column++, row,
            static_cast<std::int64_t>(record.GetSequenceNo() < 0 ? logs.csns[row] : record.GetSequenceNo()));
    // Keyframe numbers start at 1 here, so 0 and negative values are stored as 1.
    if (standardColumnFlags[KeyframeNo])
        SetCellValue(cells, column++, row,
                     static_cast<std::int64_t>(record.GetKeyframeNo() <= 0 ? 1 : record.GetKeyframeNo()));
    if (standardColumnFlags[Csn])
        SetCellValue(cells, column++, row, static_cast<std::int64_t>(logs.csns[row]));
    for (const auto& identifier : IdentifierColumnsOf(logType))
    {
        // An absent name and an empty value differ: the first means the record lacks an identifier
        // its log type requires and throws, the second is stored as null.
        const auto found = logs.idLookups[row].find(identifier.name);
        if (found == logs.idLookups[row].end())
            throw std::runtime_error("ETL: ScanOperator: Log " + Logs::GetLogTypeName(logType) +
                                     " has a missing extension named: " + identifier.name);
        if (found->second)
            SetCellValue(cells, column, row, *found->second);
        else
            cells.setNullValue0(column, row);
        ++column;
    }
    // Computed columns come last because they read cells of this row that the steps above have
    // just filled.
    for (const auto& function : adHocFunctions)
        function->Compute(cells, row, cells, row);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
