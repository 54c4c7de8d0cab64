/*
 * Keeps, for each log type, factories for the select statements that read a log, and turns them
 * into JSON and back. A Get method looks up the factory in the map for its kind, lets Open create
 * the select object and a stream on the transaction's connection, binds the parameters and returns
 * both. Rows are appended to the caller's vector, so that vector has to outlive the returned pair.
 * The database type is not part of the JSON; SQL is generated for the type of the schema that runs
 * it.
 */
#include "database/logmappers/DataSchema.h"

#include <json/reader.h>
#include <json/writer.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <set>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/queryobjects/StreamBinder.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

constexpr int kStreamBufferRows = 1;
constexpr int kMaxLargeValueBytes = 32768;

using Binder = QueryObjects::CStreamBinder<COtlNocommitLobStream>;

std::set<std::int32_t> LogTypesOf(const std::map<std::int32_t, CDataSchema::SelectFactory>& factories)
{
    std::set<std::int32_t> logTypes;
    for (const auto& entry : factories)
        logTypes.insert(entry.first);
    return logTypes;
}

/// Binds ":p1" and ":p2", and ":logtype" for the status variant of a log.
void WriteRange(COtlNocommitLobStream& stream, const std::string& sql, std::int32_t logType, std::int64_t p1,
                std::int64_t p2)
{
    // The binder gets the same SQL text that the stream was opened with, and it is handed
    // addresses, so the values have to stay alive until Serialize has written them.
    Binder binder(sql);
    binder.Bind(":p1", &p1).Bind(":p2", &p2);
    if (Brix::Common::Logs::GetLogTypeRegistry().GetBySymbolType(logType).IsDeltaSymbolType(logType))
        binder.Bind(":logtype", &logType);
    binder.Serialize(stream);
}

}  // namespace

// Pairs each factory map with its JSON key, and both Serialize and Deserialize walk this list. A
// map left out here would be lost on a round trip without an error. The keys are part of the
// stored text: after a rename, Deserialize would skip the section in text written earlier.
const std::vector<CDataSchema::Kind>& CDataSchema::Kinds()
{
    static const std::vector<Kind> kinds{
        {&CDataSchema::m_readData, "readDataFactories"},
        {&CDataSchema::m_readRowLength, "readRowLengthDataFactories"},
        {&CDataSchema::m_readByPrimary, "readByPrimaryDataFactories"},
        {&CDataSchema::m_readStateByUuid, "readStateByUuidId"},
        {&CDataSchema::m_topOffset, "readTopOffset"},
    };
    return kinds;
}

// Registering a log type again replaces its earlier factory, as in the other Register methods. A
// type registered here also needs a row length factory before Serialize will accept the schema.
void CDataSchema::RegisterReadDataFactory(std::int32_t logType, const SelectFactory& factory)
{
    m_readData[logType] = factory;
}

void CDataSchema::RegisterReadRowLengthFactory(std::int32_t logType, const SelectFactory& factory)
{
    m_readRowLength[logType] = factory;
}

void CDataSchema::RegisterReadByPrimaryFactory(std::int32_t logType, const SelectFactory& factory)
{
    m_readByPrimary[logType] = factory;
}

void CDataSchema::RegisterReadStateByUuidFactory(std::int32_t logType, const SelectFactory& factory)
{
    m_readStateByUuid[logType] = factory;
}

void CDataSchema::RegisterTopOffsetFactory(std::int32_t logType, const SelectFactory& factory)
{
    m_topOffset[logType] = factory;
}

// The shared first half of the Get methods. It leaves parameters to the caller, because they
// differ by kind. An unknown log type throws before a stream is opened, with the caller's text and
// the number joined, as in "Cannot find read data factory for logtype: 7".
CDataSchema::SelectAndStream CDataSchema::Open(CTransaction& transaction, const FactoryMap& factories,
                                               const char* missing, std::int32_t logType,
                                               std::vector<LogRow>& rows, bool withSymbols,
                                               otl_result_mode mode) const
{
    const auto found = factories.find(logType);
    if (found == factories.end())
        throw std::runtime_error(std::string(missing) + std::to_string(logType));
    // Without symbols each row is constructed from a null pointer. The pointer returned to the
    // select object holds until the next append, which may move the vector's elements.
    RowCreator creator = withSymbols ? CSelectObjectSerializable::AppendingTo(rows)
                                     : RowCreator(
                                           [&rows]
                                           {
                                               rows.emplace_back(nullptr);
                                               return &rows.back();
                                           });
    // Every call creates a fresh select object, since it is tied to this caller's rows through the
    // creator.
    std::shared_ptr<CSelectObjectSerializable> select = found->second(creator);
    const std::string sql = select->GetSql(m_databaseType);
    auto stream = std::make_shared<COtlNocommitLobStream>(
        kStreamBufferRows, sql.c_str(), transaction.GetConnection(), true, kMaxLargeValueBytes, mode);
    return {select, stream};
}

// The one reader that lets its caller choose the result mode; the others use the default of Open.
CDataSchema::SelectAndStream CDataSchema::GetReadSelectObject(CTransaction& transaction, std::int32_t logType,
                                                              std::int64_t p1, std::int64_t p2,
                                                              std::vector<LogRow>& rows, otl_result_mode mode)
{
    auto result = Open(transaction, m_readData, "Cannot find read data factory for logtype: ", logType, rows,
                       true, mode);
    WriteRange(*result.second, result.first->GetSql(m_databaseType), logType, p1, p2);
    return result;
}

CDataSchema::SelectAndStream CDataSchema::GetReadRowLengthSelectObject(CTransaction& transaction,
                                                                       std::int32_t logType, std::int64_t p1,
                                                                       std::int64_t p2,
                                                                       std::vector<LogRow>& rows)
{
    // Passing false creates rows without symbols, as the caller wants lengths here and not the
    // values.
    auto result = Open(transaction, m_readRowLength,
                       "Cannot find read data size factory for logtype: ", logType, rows, false);
    WriteRange(*result.second, result.first->GetSql(m_databaseType), logType, p1, p2);
    return result;
}

CDataSchema::SelectAndStream CDataSchema::GetReadByPrimarySelectObject(CTransaction& transaction,
                                                                       std::int32_t logType,
                                                                       std::int64_t primary,
                                                                       std::vector<LogRow>& rows)
{
    auto result = Open(transaction, m_readByPrimary,
                       "Cannot find read by primary data factory for logtype: ", logType, rows, true);
    Binder binder(result.first->GetSql(m_databaseType));
    // The log type is bound for every log here, unlike in WriteRange, where it depends on the
    // symbol type.
    binder.Bind(":logtype", &logType).Bind(":p1", &primary);
    binder.Serialize(*result.second);
    return result;
}

CDataSchema::SelectAndStream CDataSchema::GetReadStateByUuidSelectObject(CTransaction& transaction,
                                                                         std::int32_t logType,
                                                                         const std::string& uuid,
                                                                         std::vector<LogRow>& rows)
{
    auto result = Open(transaction, m_readStateByUuid,
                       "Cannot find read state by uuid data factory for logtype: ", logType, rows, true);
    // Malformed uuid text throws here, after the stream has been opened. The value goes straight
    // into the stream without a binder, so this select has to take the uuid as its single
    // parameter.
    const boost::uuids::uuid id = boost::uuids::string_generator()(uuid);
    *result.second << id;
    return result;
}

CDataSchema::SelectAndStream CDataSchema::GetTopOffsetSelectObject(CTransaction& transaction,
                                                                   std::int32_t logType,
                                                                   std::vector<LogRow>& rows)
{
    // No parameter is bound, so the registered select has to be complete without one.
    return Open(transaction, m_topOffset, "Cannot find read top offset factory for logtype: ", logType, rows,
                true);
}

std::string CDataSchema::Serialize() const
{
    // Compares the sets of log types, not their counts: data for 1 and 2 with lengths for 1 and 3
    // is refused. The other three maps may cover different types.
    if (LogTypesOf(m_readData) != LogTypesOf(m_readRowLength))
        throw std::runtime_error(
            "There must be a a readDataFactory for each readRowSizeFactory and "
            "vice-versa. Or upgrade might fail");
    Json::Value root(Json::objectValue);
    for (const Kind& kind : Kinds())
    {
        Json::Value& entries = root[kind.key] = Json::Value(Json::arrayValue);
        for (const auto& [logType, factory] : this->*kind.map)
        {
            Json::Value entry(Json::objectValue);
            entry["log"] = logType;
            // The empty creator is enough because the select object is made just to be written out
            // and never receives a row. Parsing its text nests it as JSON; stored directly it
            // would become an escaped string.
            Json::Reader().parse(factory(RowCreator())->ToJson(), entry["factory"]);
            entries.append(entry);
        }
    }
    return Json::writeString(Json::StreamWriterBuilder(), root);
}

// Fills a new schema that takes over this one's database type and leaves this object's factories
// alone. Text that yields no JSON object gives an empty schema, so a later Get call throws for a
// missing factory.
std::shared_ptr<IReadDataSchema> CDataSchema::Deserialize(const std::string& text) const
{
    auto schema = std::make_shared<CDataSchema>(m_databaseType);
    Json::Value root;
    Json::Reader().parse(text, root);
    if (!root.isObject())
        return schema;
    for (const Kind& kind : Kinds())
    {
        const Json::Value& entries = root[kind.key];
        // A missing key reads as null and ends up here too, so text without one of the sections
        // still loads the others.
        if (!entries.isArray())
            continue;
        FactoryMap& factories = (*schema).*kind.map;
        for (const Json::Value& entry : entries)
        {
            if (!entry.isObject())
                continue;
            const Json::Value value = entry["factory"];
            // The lambda owns a copy of the JSON, since the parsed document is gone once this
            // method returns. The select object is built from it on each call, so a description it
            // cannot use shows up at that point and not while loading. A repeated log type keeps
            // the last entry.
            factories[entry["log"].asInt()] = [value](RowCreator creator)
            { return std::make_shared<CSelectObjectSerializable>(std::move(creator), value); };
        }
    }
    return schema;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
