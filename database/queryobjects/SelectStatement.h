#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/function.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/queryobjects/Condition.h"

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

/// A SELECT statement assembled from parts, rendered for either engine, that
/// fetches each row into a record of type Row through one setter per
/// column. Setting a part drops the rendered text. The SQL pieces (columns,
/// table, conditions, order) are the caller's SQL, never outside input:
/// values are bound as placeholders. One thread at a time.
template <class Stream, class Row>
class CSelectStatement
{
public:
    class IDataReader
    {
    public:
        virtual ~IDataReader() = default;
        /// Reads the next column value from the stream into the row.
        virtual void Read(Row* row, Stream& stream) = 0;
    };

    template <class T>
    class DataReaderImpl : public IDataReader
    {
    public:
        explicit DataReaderImpl(boost::function<void(Row*, const T&)> setter) : m_setter(std::move(setter)) {}
        void Read(Row* row, Stream& stream) override
        {
            T value{};
            stream >> value;
            m_setter(row, value);
        }

    private:
        boost::function<void(Row*, const T&)> m_setter;
    };

    /// Reads nothing: hands the setter a value-initialised T (0, or NULL
    /// with default content for nullable values); a time point is 1 January
    /// 1900.
    template <class T>
    class DummyDataReaderImpl : public IDataReader
    {
    public:
        explicit DummyDataReaderImpl(boost::function<void(Row*, const T&)> setter)
            : m_setter(std::move(setter))
        {
        }
        void Read(Row* row, Stream&) override
        {
            if constexpr (std::is_same_v<T, boost::posix_time::ptime>)
                m_setter(row, boost::posix_time::ptime(boost::gregorian::date(1900, 1, 1)));
            else
                m_setter(row, T{});
        }

    private:
        boost::function<void(Row*, const T&)> m_setter;
    };

    using ColumnText = boost::function<std::string(DatabaseType)>;

    void SetRowCreator(boost::function<Row*()> creator) { m_rowCreator = std::move(creator); }

    /// A column whose text is `name` for either engine.
    template <class T>
    void AddSelectToFunc(const std::string& name, boost::function<void(Row*, const T&)> setter)
    {
        AddColumn(std::make_unique<DataReaderImpl<T>>(std::move(setter)),
                  [name](DatabaseType) { return name; });
    }
    /// The same column adder under the name of the typed column family:
    /// AddColumn<std::string>, AddColumn<boost::uuids::uuid>, AddColumn<int>.
    template <class T>
    void AddColumn(const std::string& name, boost::function<void(Row*, const T&)> setter)
    {
        AddSelectToFunc<T>(name, std::move(setter));
    }
    /// The stored length of a column, selected under `alias` (0 for NULL):
    /// IFNULL(LENGTH(c),0) on MySQL, ISNULL(LEN(c),0) on SQL Server.
    template <class T>
    void AddSelectColumnLenToFunc(const std::string& name, const std::string& alias,
                                  boost::function<void(Row*, const T&)> setter)
    {
        AddColumn(std::make_unique<DataReaderImpl<T>>(std::move(setter)),
                  [name, alias](DatabaseType type) -> std::string
                  {
                      if (type == DatabaseType::MySQL)
                          return "IFNULL(LENGTH(" + name + "),0) AS " + alias;
                      if (type == DatabaseType::MSSQL)
                          return "ISNULL(LEN(" + name + "),0) AS " + alias;
                      throw std::runtime_error("unknown db type. Implement length for db first");
                  });
    }
    /// A reader without a column, run after the column readers; the text
    /// stays as it is.
    template <class T>
    void AddDummyReader(boost::function<void(Row*, const T&)> setter)
    {
        m_dummyReaders.push_back(std::make_unique<DummyDataReaderImpl<T>>(std::move(setter)));
    }
    /// A column with its own reader and text per engine; rendering fails with
    /// "call to empty boost::function" when `text` is empty.
    void AddColumn(std::unique_ptr<IDataReader> reader, ColumnText text)
    {
        m_columns.emplace_back(std::move(reader), std::move(text));
        m_text.reset();
    }
    /// An extra select-list entry "expression AS alias", read after the columns.
    template <class T>
    void AddDummyColumn(const std::string& alias, const std::string& expression,
                        boost::function<void(Row*, const T&)> setter)
    {
        m_dummyReaders.push_back(std::make_unique<DataReaderImpl<T>>(std::move(setter)));
        m_dummyColumns.emplace_back(alias, expression);
        m_text.reset();
    }
    void SetTable(const std::string& table, const std::string& alias)
    {
        m_table = table;
        m_tableAlias = alias;
        m_text.reset();
    }
    void SetCondition(ConditionPtr condition)
    {
        m_condition = std::move(condition);
        m_text.reset();
    }
    /// Kind 1 is an inner join, any other a left join.
    void AddJoin(std::int32_t kind, ConditionPtr condition, const std::string& alias,
                 const std::string& table)
    {
        m_joins.push_back({kind, std::move(condition), alias, table});
        m_text.reset();
    }
    void SetGroupBy(const std::string& groupBy, ConditionPtr having = nullptr)
    {
        m_groupBy = groupBy;
        m_having = std::move(having);
        m_text.reset();
    }
    /// Rendered only together with GROUP BY.
    void SetHaving(ConditionPtr having)
    {
        m_having = std::move(having);
        m_text.reset();
    }
    void SetLimit(std::optional<std::string> limit)
    {
        m_limit = std::move(limit);
        m_text.reset();
    }
    void SetOrder(std::vector<std::string> order)
    {
        m_order = std::move(order);
        m_text.reset();
    }
    /// Appends one ORDER BY item, a column with its direction ("A.priority ASC").
    void AddOrderBy(const std::string& item)
    {
        m_order.push_back(item);
        m_text.reset();
    }

    /// The SELECT text for the engine (0 MySQL: LIMIT, 1 SQL Server: TOP);
    /// kept until a part changes.
    std::string GetSqlText(DatabaseType type) { return RenderSql(type); }
    std::string GetSql(DatabaseType type) { return RenderSql(type); }
    std::string RenderSql(DatabaseType type)
    {
        if (m_text)
            return *m_text;
        std::string sql = "SELECT ";
        if (type == DatabaseType::MSSQL && m_limit)
            sql += "TOP(" + *m_limit + ") ";
        const char* separator = "";
        for (const auto& column : m_columns)
        {
            sql += separator + column.second(type);
            separator = ", ";
        }
        for (const auto& [alias, expression] : m_dummyColumns)
        {
            sql += separator + expression + " AS " + alias;
            separator = ", ";
        }
        if (!m_columns.empty() || !m_dummyColumns.empty())
            sql += " ";
        if (m_table)
            sql += "FROM " + *m_table + " AS " + m_tableAlias + " ";
        for (const auto& join : m_joins)
            sql += std::string(join.kind == 1 ? "JOIN " : "LEFT JOIN ") + join.table + " AS " + join.alias +
                   " ON " + join.condition->ToString() + " ";
        if (m_condition)
            sql += "WHERE " + m_condition->ToString() + " ";
        if (m_groupBy)
        {
            sql += "GROUP BY " + *m_groupBy + " ";
            if (m_having)
                sql += "HAVING " + m_having->ToString() + " ";
        }
        if (!m_order.empty())
        {
            sql += "ORDER BY ";
            for (std::size_t i = 0; i < m_order.size(); ++i)
                sql += (i == 0 ? "" : ",") + m_order[i] + " ";
        }
        if (type == DatabaseType::MySQL && m_limit)
            sql += "LIMIT " + *m_limit;
        m_text = sql;
        return sql;
    }

    /// Reads every row of a stream opened on GetSql's text into a record of
    /// the row creator. Errors of the stream pass unchanged; rows filled
    /// before one stay filled.
    void Fetch(Stream& stream)
    {
        while (!stream.eof())
            ReadRow(stream);
    }

    /// Reads one row of the stream into a new record of the row creator:
    /// the column readers in order, then the readers without a column.
    /// Raises "call to empty boost::function" without reading when there is
    /// no row creator.
    Row* ReadRow(Stream& stream)
    {
        Row* row = m_rowCreator();
        for (auto& column : m_columns)
            column.first->Read(row, stream);
        for (auto& reader : m_dummyReaders)
            reader->Read(row, stream);
        return row;
    }

private:
    struct Join
    {
        std::int32_t kind;
        ConditionPtr condition;
        std::string alias;
        std::string table;
    };

    boost::function<Row*()> m_rowCreator;
    std::vector<std::pair<std::unique_ptr<IDataReader>, ColumnText>> m_columns;
    std::vector<std::unique_ptr<IDataReader>> m_dummyReaders;
    ConditionPtr m_condition;
    std::optional<std::string> m_table;
    std::string m_tableAlias;
    ConditionPtr m_having;
    std::vector<Join> m_joins;
    std::optional<std::string> m_limit;
    std::vector<std::string> m_order;
    std::vector<std::pair<std::string, std::string>> m_dummyColumns;
    std::optional<std::string> m_text;
    std::optional<std::string> m_groupBy;
};

/// Row creators and setters over a caller's vector of rows.
template <class Row>
struct BasicVectorCreator
{
    /// Each call appends a value-initialised row and returns it; the pointer
    /// stays valid until the next call.
    static boost::function<Row*()> Make(std::vector<Row>& rows)
    {
        return [&rows]
        {
            rows.emplace_back();
            return &rows.back();
        };
    }

    /// A setter that stores the value, converted to the member's type, into
    /// that member of the row.
    template <class T, class M>
    static boost::function<void(Row*, const T&)> GetMemberGetterAndCast(M Row::*member)
    {
        return [member](Row* row, const T& value) { row->*member = static_cast<M>(value); };
    }

    /// A setter that hands the value to each of the setters, in order.
    template <class T>
    static boost::function<void(Row*, const T&)> GetCompositeGetter(
        std::vector<boost::function<void(Row*, const T&)>> setters)
    {
        return [setters = std::move(setters)](Row* row, const T& value)
        {
            for (const auto& setter : setters)
                setter(row, value);
        };
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
