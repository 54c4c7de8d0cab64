/*
 * Turns a star-schema JSON document into sorted lists of tables, log types and static object
 * types, works out what differs between two such models, and runs a model's stored statements
 * against the database. The constructor parses and sorts; comparison and lookup rely on that order
 * and do not sort again. Creating, indexing and dropping share one path: RunForEach finds each
 * named table, picks the text for the engine, and ExecuteScript splits it into statements and
 * executes them on the open transaction.
 */
#include "database/starschema/StarSchema.h"

#include <json/json.h>

#include <algorithm>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "database/odbc/OtlConnect.h"
#include "database/setup/MysqlStreamTokenizer.h"
#include "database/setup/SqlServerStreamTokenizer.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{
namespace Framework = Brix::Setup::Common::Database::Framework;

// The parser's own error text is dropped, so the exception message is the same whatever is wrong
// with the JSON.
Json::Value ParseDocument(const std::string& document)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(document.data(), document.data() + document.size(), &root, &errors))
        throw std::runtime_error("CStarSchema: stored star-schema document is not valid JSON");
    return root;
}

// A log type's id is read as text, so "96" and 96 give the same number; the
// text must be an optionally signed decimal number of the 32-bit range.
std::int32_t ReadLogTypeId(const Json::Value& entry)
{
    // A missing id reads as empty text, which lexical_cast rejects, so an entry without a number
    // cannot slip in as 0.
    return boost::lexical_cast<std::int32_t>(entry["id"].asString());
}

// Number first, hash second. A list sorted this way is also sorted for LogTypeLess, which lets
// CompareHashes use both orders on the same list; putting the hash first would break that.
bool LogLess(const LogTypeHash& a, const LogTypeHash& b)
{
    return std::tie(a.logType, a.hash) < std::tie(b.logType, b.hash);
}
bool LogTypeLess(const LogTypeHash& a, const LogTypeHash& b)
{
    return a.logType < b.logType;
}
// Follows the same rule as LogLess: StaticTypeLess has to stay a prefix of this order.
bool StaticLess(const StaticObjectTypeHash& a, const StaticObjectTypeHash& b)
{
    return std::tie(a.staticObjectType, a.hash) < std::tie(b.staticObjectType, b.hash);
}
bool StaticTypeLess(const StaticObjectTypeHash& a, const StaticObjectTypeHash& b)
{
    return a.staticObjectType < b.staticObjectType;
}
// The statement texts take no part, so a table whose text changes under an unchanged hash counts
// as the same table.
bool TableLess(const StarSchemaTable& a, const StarSchemaTable& b)
{
    return std::tie(a.name, a.hash) < std::tie(b.name, b.hash);
}

// The changed and the new entries of one list: an entry of the previous list
// whose hash the current list does not hold under the same number is changed
// when the current list holds that number; a number only the current list
// holds is new.
template <class Entry, class Number>
std::pair<std::vector<std::int32_t>, bool> CompareHashes(const std::vector<Entry>& current,
                                                         const std::vector<Entry>& previous,
                                                         bool (*fullLess)(const Entry&, const Entry&),
                                                         bool (*numberLess)(const Entry&, const Entry&),
                                                         Number number)
{
    // With previous {96:a, 97:b, 98:c} and current {96:a, 97:x, 99:d}, the full order leaves 97:b
    // and 98:c here, because their exact pair is gone from the current list.
    std::vector<Entry> vanished;
    vanished.reserve(previous.size());
    std::set_difference(previous.begin(), previous.end(), current.begin(), current.end(),
                        std::back_inserter(vanished), fullLess);
    std::vector<Entry> changed;
    changed.reserve(vanished.size());
    // Matching by number alone keeps 97, which lives on with another hash, and drops 98, which is
    // gone altogether.
    std::set_intersection(vanished.begin(), vanished.end(), current.begin(), current.end(),
                          std::back_inserter(changed), numberLess);
    std::vector<Entry> added;
    added.reserve(current.size());
    // Comparing the other way round by number finds 99, the one the previous list lacks.
    std::set_difference(current.begin(), current.end(), previous.begin(), previous.end(),
                        std::back_inserter(added), numberLess);
    std::vector<std::int32_t> numbers;
    numbers.reserve(changed.size());
    for (const auto& entry : changed)
        numbers.push_back(number(entry));
    // The example returns {97} and true. Had only 98 disappeared, the result would be an empty
    // list and false, since a removed number is neither changed nor added.
    const bool anyChange = !numbers.empty() || !added.empty();
    return {std::move(numbers), anyChange};
}

// Entries are compared by name and hash together, so a table that kept its name but got a new hash
// is part of the difference.
std::vector<std::string> TableDifference(const std::vector<StarSchemaTable>& from,
                                         const std::vector<StarSchemaTable>& without)
{
    std::vector<StarSchemaTable> difference;
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(),
                        std::back_inserter(difference), &TableLess);
    std::vector<std::string> names;
    names.reserve(from.size());
    for (const auto& table : difference)
        names.push_back(table.name);
    return names;
}

// Returns a reference to one of its arguments, so callers have to pass strings that outlive the
// result. The text functions below pass members of the table.
const std::string& ByEngine(DatabaseType type, const std::string& mysql, const std::string& mssql)
{
    switch (type)
    {
        case DatabaseType::MySQL:
            return mysql;
        case DatabaseType::MSSQL:
            return mssql;
    }
    // Reached when the value is neither of the two enumerators, for instance one cast from a
    // number.
    throw std::runtime_error("Unknown database type");
}

}  // namespace

boost::shared_ptr<Framework::ISqlStreamTokenizer> CreateStreamTokenizer(DatabaseType type)
{
    switch (type)
    {
        case DatabaseType::MySQL:
            return boost::make_shared<Framework::MySQL::CMysqlStreamTokenizer>();
        case DatabaseType::MSSQL:
            return boost::make_shared<Framework::SQLServer::CSqlServerStreamTokenizer>();
    }
    throw std::runtime_error("CreateStreamTokenizer: Unsupported database type");
}

CStarSchema::CStarSchema(DatabaseType databaseType,
                         std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                         const std::string& document)
    : m_databaseType(databaseType), m_connectionPool(std::move(pool))
{
    const Json::Value root = ParseDocument(document);
    m_hash = root["hash"].asString();

    const Json::Value& tables = root["tables"];
    // The explicit iterator is needed for name(), since a table's name is the member's key and not
    // a field inside the entry. A document without this section gives a null value and the loop
    // does not run.
    for (auto it = tables.begin(); it != tables.end(); ++it)
    {
        const Json::Value& entry = *it;
        StarSchemaTable table;
        table.name = it.name();
        table.hash = entry["hash"].asString();
        table.mysqlCreate = entry["mysql_create"].asString();
        table.mssqlCreate = entry["mssql_create"].asString();
        table.mysqlDelete = entry["mysql_delete"].asString();
        table.mssqlDelete = entry["mssql_delete"].asString();
        table.mysqlCreateIndex = entry["mysql_create_index"].asString();
        table.mssqlCreateIndex = entry["mssql_create_index"].asString();
        m_tables.push_back(std::move(table));
    }
    const Json::Value& logs = root["logs"];
    // Here the member's key is ignored; a log type is known by its number alone.
    for (const auto& entry : logs)
        m_logs.push_back({entry["hash"].asString(), ReadLogTypeId(entry)});
    const Json::Value& staticObjects = root["static_objects"];
    // asInt does not convert text, so a static object's id has to be a JSON number, whereas a log
    // type's id may be either.
    for (const auto& entry : staticObjects)
        m_staticObjects.push_back({entry["hash"].asString(), entry["id"].asInt()});

    // The JSON members arrive ordered by key, which for logs and static objects is a name and not
    // the number. Without these sorts the set algorithms in Compare and the binary search in
    // FindTable would give wrong results.
    std::sort(m_tables.begin(), m_tables.end(), &TableLess);
    std::sort(m_logs.begin(), m_logs.end(), &LogLess);
    std::sort(m_staticObjects.begin(), m_staticObjects.end(), &StaticLess);
}

CStarSchema::~CStarSchema() = default;

std::vector<std::string> CStarSchema::GetTableNames() const
{
    std::vector<std::string> names;
    names.reserve(m_tables.size());
    for (const auto& table : m_tables)
        names.push_back(table.name);
    return names;
}

Brix::Common::Database::CStarSchemaComparison CStarSchema::Compare(const IStarSchema& previous) const
{
    // The pointer form of the cast yields nullptr for a foreign implementation, which allows the
    // descriptive error below.
    const auto* old = dynamic_cast<const CStarSchema*>(&previous);
    if (old == nullptr)
        throw std::runtime_error("CStarSchema::Compare: the previous star schema is not a CStarSchema");
    Brix::Common::Database::CStarSchemaComparison result;
    // Equal document hashes settle the matter without looking at the lists, so the hash has to
    // change whenever an entry does.
    if (m_hash == old->m_hash)
        return result;
    std::tie(result.changedLogTypes, result.logsChanged) = CompareHashes(
        m_logs, old->m_logs, &LogLess, &LogTypeLess, [](const LogTypeHash& e) { return e.logType; });
    std::tie(result.changedStaticObjectTypes, result.staticObjectsChanged) =
        CompareHashes(m_staticObjects, old->m_staticObjects, &StaticLess, &StaticTypeLess,
                      [](const StaticObjectTypeHash& e) { return e.staticObjectType; });
    // A table whose hash changed appears in both lists, so a caller has to drop it before creating
    // it again.
    result.tablesToCreate = TableDifference(m_tables, old->m_tables);
    result.tablesToDestroy = TableDifference(old->m_tables, m_tables);
    return result;
}

const StarSchemaTable* CStarSchema::FindTable(const std::string& name) const
{
    // Searching by name alone works because the name is the leading sort key. The search stops at
    // the first name not less than the wanted one, so the equality test below is needed to tell a
    // hit from a neighbour.
    const auto found = std::lower_bound(m_tables.begin(), m_tables.end(), name,
                                        [](const StarSchemaTable& table, const std::string& wanted)
                                        { return table.name < wanted; });
    return found != m_tables.end() && found->name == name ? &*found : nullptr;
}

// This and the two functions below share one signature, so that RunForEach can take any of them as
// its text argument.
const std::string& CStarSchema::CreateText(const StarSchemaTable& table, DatabaseType type)
{
    return ByEngine(type, table.mysqlCreate, table.mssqlCreate);
}

const std::string& CStarSchema::CreateIndexText(const StarSchemaTable& table, DatabaseType type)
{
    return ByEngine(type, table.mysqlCreateIndex, table.mssqlCreateIndex);
}

const std::string& CStarSchema::DeleteText(const StarSchemaTable& table, DatabaseType type)
{
    return ByEngine(type, table.mysqlDelete, table.mssqlDelete);
}

void CStarSchema::ExecuteScript(CTransaction& transaction, const std::string& script) const
{
    // A fresh tokenizer per script keeps leftovers of one table's text out of the next.
    const auto tokenizer = CreateStreamTokenizer(m_databaseType);
    std::istringstream input(script);
    std::string statement;
    // A script without statements, such as the empty index text of a table with no deferred
    // indices, executes nothing.
    while (tokenizer->GetNextStatement(input, statement))
        transaction.GetConnection().direct_exec(statement.c_str());
}

void CStarSchema::RunForEach(const char* operation, const std::vector<std::string>& tables,
                             const std::string& (*text)(const StarSchemaTable&, DatabaseType)) const
{
    // One transaction spans the whole list, and an exception leaves before Commit is reached.
    // MySQL commits implicitly on CREATE and DROP TABLE, so there the tables already handled stay
    // as they are.
    CTransaction transaction(m_connectionPool, std::string("CStarSchema::") + operation);
    for (const auto& name : tables)
    {
        // Names are looked up one at a time, so an unknown name is noticed after the scripts of
        // the tables before it have run.
        const StarSchemaTable* table = FindTable(name);
        if (table == nullptr)
            throw std::runtime_error(std::string("CStarSchema::") + operation +
                                     ": The specifyied table does not exist " + name);
        ExecuteScript(transaction, text(*table, m_databaseType));
    }
    transaction.Commit();
}

// The names are looked up in this model. Compare takes tablesToDestroy from the previous schema,
// so they belong to that schema's object: a table the new model no longer has would raise the
// "does not exist" error there.
void CStarSchema::DestroyTables(const std::vector<std::string>& tables)
{
    RunForEach("DestroyTables", tables, &CStarSchema::DeleteText);
}

void CStarSchema::CreateTables(const std::vector<std::string>& tables, bool createIndices)
{
    RunForEach("CreateTables", tables, &CStarSchema::CreateText);
    // The tables are already committed at this point. If an index fails, they remain and
    // CreateIndices can be called again on its own.
    if (createIndices)
        CreateIndices(tables);
}

void CStarSchema::CreateIndices(const std::vector<std::string>& tables)
{
    RunForEach("CreateIndices", tables, &CStarSchema::CreateIndexText);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
