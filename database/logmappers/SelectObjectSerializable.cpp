/*
 * Keeps a SELECT twice: as parts that can be written to JSON and as a live statement that renders
 * the SQL and reads rows. The setters and Add methods store their part and pass it on to the
 * statement, so the two stay in step as long as changes go through this class. ToJson writes the
 * stored parts, and the constructor with a JSON value replays them through the same methods. The
 * row creator is not part of the text and has to be given anew.
 */
#include "database/logmappers/SelectObjectSerializable.h"

#include <json/reader.h>

#include "database/cleanup/ConditionFromText.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/CompactJson.h"
#include "database/logmappers/FuncFactory.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

using Cleanup::MakeConditionFromText;

namespace
{

// Turns the function's own text back into a JSON value so that it nests as an object; appended as
// a string it would be escaped, and CreateFunction could not look up its members.
Json::Value ParseFunction(const ISerializableFunc& function)
{
    Json::Value value;
    Json::Reader reader;
    reader.parse(function.Serialize(), value);
    return value;
}

// The parameters go to the factory in their stored order, since they carry no names.
SerializableFuncPtr CreateFunction(const Json::Value& binding)
{
    std::vector<std::string> params;
    for (const auto& param : binding["params"])
        params.push_back(param.asString());
    return CFuncFactory::CreateFunc(binding["factory"].asString(), params);
}

}  // namespace

// The creator holds a reference to `rows`, so the vector must outlive it. The returned pointer is
// good until the vector grows again, because a later row can move the storage.
CSelectObjectSerializable::RowCreator CSelectObjectSerializable::AppendingTo(std::vector<LogRow>& rows)
{
    return [&rows]
    {
        rows.emplace_back(std::make_shared<Brix::Common::Logs::CSymbolContainer>());
        return &rows.back();
    };
}

CSelectObjectSerializable::CSelectObjectSerializable(RowCreator rowCreator)
    : m_statement(std::make_shared<CLogRowSelectStatement>())
{
    m_statement->SetRowCreator(std::move(rowCreator));
}

CSelectObjectSerializable::CSelectObjectSerializable(RowCreator rowCreator, const Json::Value& value)
    : CSelectObjectSerializable(std::move(rowCreator))
{
    std::vector<std::string> order;
    for (const auto& item : value["order"])
        order.push_back(item.asString());
    SetOrder(order);
    for (const auto& join : value["joins"])
    {
        auto condition = MakeConditionFromText(join["condition"].asString());
        // Any join type text other than LEFT makes an inner join, a missing one included.
        if (join["joinType"].asString() == "LEFT")
            AddLeftJoin(join["tableName"].asString(), join["aliasName"].asString(), std::move(condition));
        else
            AddInnerJoin(join["tableName"].asString(), join["aliasName"].asString(), std::move(condition));
    }
    // A missing member leaves its optional part unset, so that ToJson leaves it out again instead
    // of writing an empty text.
    if (value.isMember("tableName"))
        SetTable(value["tableName"].asString(), value["tableAliasName"].asString());
    if (value.isMember("where"))
        SetWhere(MakeConditionFromText(value["where"].asString()));
    if (value.isMember("limit"))
        SetLimit(value["limit"].asString());
    // Two groups put the blob columns behind the others and keep the order within both: a stored
    // list A (blob), B, C is added as B, C, A. ToJson then writes this new order. Direct calls of
    // AddSelect keep the caller's order.
    std::vector<std::pair<std::string, SerializableFuncPtr>> plain;
    std::vector<std::pair<std::string, SerializableFuncPtr>> blobs;
    for (const auto& select : value["select"])
    {
        auto function = CreateFunction(select["binding"]);
        (function->IsBlob() ? blobs : plain).emplace_back(select["name"].asString(), std::move(function));
    }
    for (const auto& [column, function] : plain)
        AddSelect(column, function);
    for (const auto& [column, function] : blobs)
        AddSelect(column, function);
    for (const auto& select : value["selectLength"])
        AddSelectLength(select["name"].asString(), select["alias"].asString(),
                        CreateFunction(select["binding"]));
    for (const auto& dummy : value["dummySelect"])
        AddDummySelect(CreateFunction(dummy));
}

void CSelectObjectSerializable::SetTable(const std::string& table, const std::string& alias)
{
    m_tableName = table;
    m_tableAlias = alias;
    m_statement->SetTable(table, alias);
}

void CSelectObjectSerializable::SetWhere(QueryObjects::ConditionPtr condition)
{
    // The text is taken first, because the next line gives the condition away. The condition must
    // not be null.
    m_where = condition->ToString();
    m_statement->SetCondition(std::move(condition));
}

void CSelectObjectSerializable::SetLimit(const std::string& limit)
{
    m_limit = limit;
    m_statement->SetLimit(limit);
}

void CSelectObjectSerializable::SetOrder(const std::vector<std::string>& order)
{
    m_order = order;
    m_statement->SetOrder(order);
}

void CSelectObjectSerializable::AddLeftJoin(const std::string& table, const std::string& alias,
                                            QueryObjects::ConditionPtr condition)
{
    AddJoin(table, alias, std::move(condition), JoinType::Left);
}

void CSelectObjectSerializable::AddInnerJoin(const std::string& table, const std::string& alias,
                                             QueryObjects::ConditionPtr condition)
{
    AddJoin(table, alias, std::move(condition), JoinType::Inner);
}

void CSelectObjectSerializable::AddJoin(const std::string& table, const std::string& alias,
                                        QueryObjects::ConditionPtr condition, JoinType type)
{
    m_joins.push_back({table, alias, condition->ToString(), type});
    // The statement takes the alias before the table, the reverse of this class's own order; both
    // are strings, so a swap would still compile. The join type goes over as its number, 0 for
    // left and 1 for inner, so the enum values matter.
    m_statement->AddJoin(static_cast<std::int32_t>(type), std::move(condition), alias, table);
}

void CSelectObjectSerializable::AddSelect(const std::string& column, const SerializableFuncPtr& function)
{
    m_selects.emplace_back(column, function);
    // The function attaches itself because it knows its value type; this class sees just the base
    // interface.
    function->AddToSelect(column, m_statement);
}

void CSelectObjectSerializable::AddSelectLength(const std::string& column, const std::string& alias,
                                                const SerializableFuncPtr& function)
{
    m_lengthSelects.emplace_back(column, alias, function);
    function->AddLengthToSelect(column, alias, m_statement);
}

void CSelectObjectSerializable::AddDummySelect(const SerializableFuncPtr& function)
{
    m_dummySelects.push_back(function);
    function->AddDummyToSelect(m_statement);
}

LogRow* CSelectObjectSerializable::ReadRow(COtlNocommitLobStream& stream)
{
    return m_statement->ReadRow(stream);
}

std::string CSelectObjectSerializable::GetSql(DatabaseType type)
{
    return m_statement->RenderSql(type);
}

std::string CSelectObjectSerializable::ToJson() const
{
    Json::Value value(Json::objectValue);
    // The list is made an array up front so that an empty one is written as [] and not as null.
    Json::Value& order = value["order"] = Json::Value(Json::arrayValue);
    for (const auto& item : m_order)
        order.append(item);
    Json::Value& joins = value["joins"] = Json::Value(Json::arrayValue);
    for (const auto& join : m_joins)
    {
        Json::Value entry(Json::objectValue);
        entry["tableName"] = join.table;
        entry["aliasName"] = join.alias;
        entry["condition"] = join.condition;
        entry["joinType"] = join.type == JoinType::Inner ? "INNER" : "LEFT";
        joins.append(entry);
    }
    if (m_tableName)
    {
        value["tableName"] = *m_tableName;
        value["tableAliasName"] = m_tableAlias;
    }
    if (m_where)
        value["where"] = *m_where;
    if (m_limit)
        value["limit"] = *m_limit;
    Json::Value& selects = value["select"] = Json::Value(Json::arrayValue);
    for (const auto& [column, function] : m_selects)
    {
        Json::Value entry(Json::objectValue);
        entry["name"] = column;
        entry["binding"] = ParseFunction(*function);
        selects.append(entry);
    }
    Json::Value& lengths = value["selectLength"] = Json::Value(Json::arrayValue);
    for (const auto& [column, alias, function] : m_lengthSelects)
    {
        Json::Value entry(Json::objectValue);
        entry["name"] = column;
        entry["alias"] = alias;
        entry["binding"] = ParseFunction(*function);
        lengths.append(entry);
    }
    Json::Value& dummies = value["dummySelect"] = Json::Value(Json::arrayValue);
    // A dummy has no column name, so its function stands in the list directly, without the name
    // and binding members of a select entry.
    for (const auto& function : m_dummySelects)
        dummies.append(ParseFunction(*function));
    return WriteCompactJson(value);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
