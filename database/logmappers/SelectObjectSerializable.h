#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "database/logmappers/SerializableFunc.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// One SELECT over a log table as data: the table, joins, condition, order,
/// limit and the selected columns with the row functions that move their
/// values into a log row. It fills a select statement that renders the SQL
/// and reads the rows, and keeps its own copy of every part so that it can
/// be written as JSON and made again from it. The texts are the program's
/// own SQL (generated or read back from its own stored form), never outside
/// input.
class CSelectObjectSerializable
{
public:
    enum class JoinType
    {
        Left = 0,
        Inner = 1,
    };
    using RowCreator = boost::function<LogRow*()>;

    /// A row creator that appends a row over a new, empty symbol container
    /// to `rows` and returns it.
    static RowCreator AppendingTo(std::vector<LogRow>& rows);

    explicit CSelectObjectSerializable(RowCreator rowCreator);
    /// Made from the text form; large-object columns come last.
    CSelectObjectSerializable(RowCreator rowCreator, const Json::Value& value);

    void SetTable(const std::string& table, const std::string& alias);
    void SetWhere(QueryObjects::ConditionPtr condition);
    void SetLimit(const std::string& limit);
    void SetOrder(const std::vector<std::string>& order);
    void AddLeftJoin(const std::string& table, const std::string& alias,
                     QueryObjects::ConditionPtr condition);
    void AddInnerJoin(const std::string& table, const std::string& alias,
                      QueryObjects::ConditionPtr condition);
    void AddSelect(const std::string& column, const SerializableFuncPtr& function);
    void AddSelectLength(const std::string& column, const std::string& alias,
                         const SerializableFuncPtr& function);
    void AddDummySelect(const SerializableFuncPtr& function);

    /// Reads the stream's current row into a new row of the row creator.
    LogRow* ReadRow(COtlNocommitLobStream& stream);
    std::string GetSql(DatabaseType type);
    /// The text form: compact JSON with a final line feed.
    std::string ToJson() const;

    const LogRowStatementPtr& GetStatement() const { return m_statement; }

private:
    struct Join
    {
        std::string table;
        std::string alias;
        std::string condition;
        JoinType type;
    };

    void AddJoin(const std::string& table, const std::string& alias, QueryObjects::ConditionPtr condition,
                 JoinType type);

    LogRowStatementPtr m_statement;
    std::vector<std::pair<std::string, SerializableFuncPtr>> m_selects;
    std::vector<std::tuple<std::string, std::string, SerializableFuncPtr>> m_lengthSelects;
    std::vector<SerializableFuncPtr> m_dummySelects;
    std::vector<std::string> m_order;
    std::vector<Join> m_joins;
    std::optional<std::string> m_tableName;
    std::string m_tableAlias;
    std::optional<std::string> m_where;
    std::optional<std::string> m_limit;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
