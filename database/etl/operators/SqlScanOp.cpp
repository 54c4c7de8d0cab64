/*
 * Prepares a database scan: settles one type per output column, builds the output table and
 * connects its columns to dictionaries shared by scans of the same table. Init() must come first,
 * because it creates the table that the domain, dictionary and after-read steps use, and it enters
 * each column's dictionary in the engine's manager, where SetupDictionary() expects to find it.
 * Once rows are in the table, AfterRead() can store the largest csn for the plan. Type conflicts
 * are reported as exceptions during Init(), before any row is read.
 */
#include "database/etl/operators/SqlScanOp.h"

#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/replace.hpp>

#include "database/etl/metadata/ColumnMetadataBuilder.h"
#include "database/etl/metadata/ColumnMetadataQuery.h"
#include "database/etl/operators/CsnParameters.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/DictionaryManager.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/ScanPlanNode.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Table.h"
#include "database/odbc/OtlConnect.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

// Init() copies this into rowLimit, a 32-bit signed field, so a larger value must stay within
// 2147483647.
constexpr std::int32_t kRowLimit = 100000000;

// The cast relies on DataType and ColumnType using the same numeric codes; otlOf in Init() relies
// on it too.
std::string TypeName(DataType type)
{
    return ColumnTypeName(static_cast<ColumnType>(type));
}

std::string TypeMismatch(const std::string& column, const std::string& first, const std::string& firstType,
                         const std::string& second, const std::string& secondType, const std::string& node)
{
    return "Column " + column + " has different data types (" + first + ": " + firstType + ", " + second +
           ": " + secondType + "). Plan node name is " + node;
}

}  // namespace

CSqlScanOp::CSqlScanOp(const std::shared_ptr<CPlanNode>& node) : COperator(node)
{
    RegisterAdHocFunctions(functionRegistry);
}

CScanPlanNode& CSqlScanOp::ScanNode() const
{
    return NodeAs<CScanPlanNode>(planNode, "CScanPlanNode::dynamic_cast<>");
}

// Init() falls back on this mapping when neither the plan nor an ad hoc function gives a column's
// type. A type code without a case throws, so a new one has to be added here before such columns
// can be scanned.
DataType CSqlScanOp::GetETLFromOTL(std::int32_t otlType)
{
    switch (otlType)
    {
        case OtlShort:
            return DataType::Int16Type;
        case OtlInt:
            return DataType::Int32Type;
        case OtlBigint:
            return DataType::Int64Type;
        case OtlText:
            return DataType::StringType;
        case OtlRaw:
            return DataType::UuidType;
        case OtlTimestamp:
            return DataType::DateTimeType;
        case OtlDouble:
            return DataType::DoubleType;
        case OtlLongRaw:
            return DataType::BlobType;
        default:
            throw std::runtime_error("CSqlScanOp::GetETLFromOTL(): unknown data type: ID[" +
                                     std::to_string(otlType) + "]");
    }
}

void CSqlScanOp::Init()
{
    planNode->ComputeRoots();
    CScanPlanNode& node = ScanNode();
    // The placeholders are erased from the operator's copy; node.sql keeps them.
    query = node.sql;
    for (const auto& [placeholder, parameter] : node.usageParameters)
        boost::algorithm::replace_all(query, placeholder, "");
    readers = MakeColumnReaders(engine->GetConnection()->get_max_long_size());
    rowLimit = kRowLimit;
    nextRow = 0;

    const DatabaseColumnMetadata database =
        QueryColumnMetadata(*engine->GetConnection(), engine->GetDatabaseType(), node.table);

    // Indexed by output column for the type checks below. If two functions name the same column,
    // the later one decides its type here, though both stay in adHocFunctions.
    std::map<std::string, std::shared_ptr<CAdHocFunction>> functionsByColumn;
    for (const auto& [functionName, element] : node.scalars)
    {
        auto function = functionRegistry.at(functionName)->Create();
        function->Parse(element);
        adHocFunctions.push_back(function);
        functionsByColumn[function->column] = function;
    }

    CColumnMetadataBuilder builder;
    std::size_t handled = 0;
    for (const std::string& column : node.srcColumnNames)
    {
        // Only the database's types and lengths are looked up in lower case; the plan's types,
        // dictionaries and functions need the column's exact spelling.
        const std::string lower = boost::algorithm::to_lower_copy(column);
        std::optional<DataType> implicit;
        if (const auto found = node.columnTypes.find(column); found != node.columnTypes.end())
            implicit = DataTypeFromString(found->second);
        const auto dbFound = database.types.find(lower);
        // Null when the table has no such column, which is normal for a computed one.
        const DatabaseColumnType* dbType = dbFound != database.types.end() ? &dbFound->second : nullptr;
        std::optional<DataType> adHoc;
        if (const auto found = functionsByColumn.find(column); found != functionsByColumn.end())
            adHoc = found->second->GetOutputType();

        auto otlOf = [](DataType type) { return OtlTypeOfColumnType(static_cast<ColumnType>(type)); };
        // Compares the plan's type with the database's at the level of OTL codes: if the plan's
        // type maps to OtlInt and the table reports OtlBigint, the scan fails. A plan type of
        // BlobType is accepted for whatever the database reports. Both optional values are
        // dereferenced unchecked, so callers test them first.
        auto ruleI = [&]
        {
            if (*implicit != DataType::BlobType && otlOf(*implicit) != dbType->otlType)
                throw std::runtime_error(TypeMismatch(column, "implicit", TypeName(*implicit), "db-type",
                                                      dbType->databaseType, node.name));
        };
        // Stricter than the database check: the engine types must be identical, with no exception
        // for BlobType.
        auto adHocMatchesImplicit = [&]
        {
            if (*adHoc != *implicit)
                throw std::runtime_error(TypeMismatch(column, "implicit", TypeName(*implicit), "adHoc",
                                                      TypeName(*adHoc), node.name));
        };
        // Precedence is ad hoc function, then plan, then database; sources that disagree raise an
        // error instead of being overruled silently.
        DataType type;
        if (adHoc)
        {
            if (implicit && dbType)
                ruleI();
            // With a plan type present, the function is compared with the plan only, and the plan
            // was compared with the database just above. Without one, the function is compared
            // with the database directly, and there BlobType gets no exemption.
            if (implicit)
                adHocMatchesImplicit();
            else if (dbType && otlOf(*adHoc) != dbType->otlType)
                throw std::runtime_error(TypeMismatch(column, "adHoc", TypeName(*adHoc), "db-type",
                                                      dbType->databaseType, node.name));
            type = *adHoc;
        }
        else if (implicit)
        {
            if (dbType)
                ruleI();
            type = *implicit;
        }
        else if (dbType)
            type = GetETLFromOTL(dbType->otlType);
        else
            throw std::runtime_error("Cannot deduce datatype for column " + column + ". Table name is " +
                                     node.table + ". Plan node name is " + node.name);

        bool unordered = false;
        bool orderPreserving = false;
        // Any other dictionary text, or no entry at all, leaves both flags false.
        if (const auto found = node.columnDictionaries.find(column); found != node.columnDictionaries.end())
        {
            orderPreserving = found->second == "ORDER_PRESERVING";
            unordered = found->second == "UNORDERED";
        }
        // A column whose length the database does not report gets 512.
        const auto length = database.lengths.find(lower);
        builder.CreateMetadata(type, column, unordered, orderPreserving,
                               length != database.lengths.end() ? length->second : 512);
        ++handled;
    }
    const std::vector<ColumnMetadata> built = builder.TakeMetadata();
    metadata.insert(metadata.end(), built.begin(), built.end());
    hasBlobColumn = builder.HasBlob();
    if (handled != node.srcColumnNames.size())
        throw std::runtime_error("Number of columns in " + node.name +
                                 " is different from SQL select_clause.");

    // The table must exist before the functions are bound. It is both source and target, so a
    // function reads its inputs from the same table it writes to.
    outputTable = std::make_shared<CTable>(metadata);
    for (const auto& function : adHocFunctions)
        function->Walk(*outputTable, *outputTable);

    CDictionaryManager& manager = *engine->GetDictionaryManager();
    // The first scan of a table's column publishes its own dictionary, and later scans replace
    // theirs with it. Doing this before rows are read matters, since codes already stored would
    // refer to the replaced dictionary.
    for (std::uint64_t column = 0; column < outputTable->getColumnCount(); ++column)
    {
        const std::string name = outputTable->getColumnNameFromIndex(column);
        if (const auto shared = manager.Find(node.table, name))
            outputTable->setDictionary(column, shared);
        else
            manager.Set(node.table, name, outputTable->getDictionary(column, 0));
    }
    TakeChildOperators();
}

CColumnDomain CSqlScanOp::ComputeDomain(const std::string& columnName)
{
    // An empty name returns before the table is registered with the engine.
    if (columnName.empty())
        return {};
    engine->GetRegisteredTables()[outputTable] = 1;
    return OwnColumnDomain(*this, outputTable, columnName);
}

void CSqlScanOp::SetupDictionary(const std::string& columnName)
{
    const CScanPlanNode& node = ScanNode();
    if (!outputTable)
        throw std::runtime_error("CSqlScanOp::SetupDictionary() table is not initialized.");
    CDictionaryManager& manager = *engine->GetDictionaryManager();
    // Fetched before the manager's entry is replaced below, so this remains the dictionary used up
    // to now.
    const auto managed = manager.Find(node.table, columnName);
    if (!managed)
        throw std::runtime_error("CSqlScanOp::SetupDictionary(): Cannot find table '" + node.table +
                                 "' and column '" + columnName + "' in Dictionary manager.");
    OperatorDictionaries& dictionaries = engine->GetOperatorDictionaries();
    // The key is the node's name with the column, not the database table, so scans of one table
    // under different node names have separate entries.
    const auto key = std::make_pair(planNode->name, columnName);
    const auto entry = dictionaries.find(key);
    if (entry == dictionaries.end())
    {
        // The first request for this key only records the current dictionary; later requests take
        // the branch below and adopt the recorded one.
        dictionaries[key] = outputTable->getDictionaryByName(columnName);
        return;
    }
    outputTable->setDictionaryByName(columnName, entry->second);
    // A nonzero result means the old dictionary would have to be merged with the recorded one, so
    // the call fails and the manager keeps its old entry.
    if (managed->shrinkToFit() != 0)
        throw std::runtime_error("Dictionary merging is not supported yet");
    manager.Set(node.table, columnName, entry->second);
}

void CSqlScanOp::AfterRead()
{
    const std::clock_t start = std::clock();
    if (!outputBlock)
        throw std::runtime_error("CSqlScanOp::AfterRead(): block is not initialized!");
    const UsageParameter* csn = nullptr;
    // There is no early exit, so with several such parameters the last one in the container's
    // order is used.
    for (const auto& [name, parameter] : planNode->usageParameters)
        if (parameter.fnName == "CSN_FRAGMENT_FN")
            csn = &parameter;
    if (csn == nullptr)
        return;
    // The name must be exactly "csn" in lower case; with no such column, -1 ends the method
    // without storing anything.
    const std::int32_t column = [&]
    {
        for (std::uint64_t i = 0; i < outputTable->getColumnCount(); ++i)
            if (outputTable->getColumnNameFromIndex(i) == "csn")
                return static_cast<std::int32_t>(i);
        return -1;
    }();
    if (column < 0)
        return;
    const auto index = static_cast<std::uint64_t>(column);
    // Checked before the dictionary is cast to its 64-bit form, so a wrong column type gives this
    // message and not a bad_cast.
    if (getDataType(outputTable->getColumnMetadata(index).dataType) != DataType::Int64Type)
        throw std::runtime_error("CSqlScanOp::AfterRead(): csn is not i64!");
    // With no rows StoreCsn() is not called, so an empty read does not store 0.
    if (outputTable->getRowCount() == 0)
        return;
    const auto& dictionary =
        dynamic_cast<const BaseDictionary<std::int64_t>&>(*outputTable->getDictionary(index, 0));
    // Cells hold dictionary codes, so each is translated to its value before comparing. Values 5,
    // 12 and 9 give 12; as the search starts at 0, the result is never negative.
    std::int64_t max = 0;
    for (std::uint64_t row = 0; row < outputTable->getRowCount(); ++row)
        max = std::max(max, dictionary.getValueForCode(outputTable->getCode(index, row)));
    const auto [planName, tableName] = ParseCsnParameters(csn->parameters);
    StoreCsn(*engine, planName, tableName, max);
    // Reached only when a csn was stored, so the "max_csn" step is absent from the statistics
    // otherwise.
    stepStatistics.push_back(MakeEntry(*this, "max_csn", "", start));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
