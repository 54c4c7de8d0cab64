/*
 * Connects typed row functions to a select statement and writes them as JSON. A function is
 * attached as the reader of a column, of a column's length or of no column, and receives the row
 * and the value read. Nullable columns go through the statement's own readers; a plain 64-bit
 * integer column gets a reader defined here, because its type cannot carry NULL.
 */
#include "database/logmappers/SerializableFunc.h"

#include <json/json.h>

#include <stdexcept>
#include <type_traits>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/CompactJson.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

std::string ISerializableFunc::Serialize() const
{
    Json::Value text(Json::objectValue);
    text["factory"] = m_name;
    Json::Value& params = text["params"] = Json::Value(Json::arrayValue);
    for (const auto& param : m_params)
        params.append(param);
    return WriteCompactJson(text);
}

namespace
{

// Reads a plain 64-bit column (a key, the key frame or a length) and leaves
// the row's field at its initial value when the column is NULL, so that an
// absent key frame stays -1 and an empty table's top offset stays 0.
class CPlainIntegerReader : public CLogRowSelectStatement::IDataReader
{
public:
    explicit CPlainIntegerReader(RowFunction<long long> function) : m_function(std::move(function)) {}

    void Read(LogRow* row, COtlNocommitLobStream& stream) override
    {
        long long value = 0;
        stream >> value;
        // The stream knows about NULL after the read, so the test follows it. Passing the 0 on
        // would overwrite an initial value such as -1.
        if (!stream.is_null())
            m_function(row, value);
    }

private:
    RowFunction<long long> m_function;
};

}  // namespace

template <class T>
void CSerializableFunc<T>::AddToSelect(const std::string& column, const LogRowStatementPtr& statement)
{
    if constexpr (std::is_same_v<T, long long>)
        statement->AddColumn(std::make_unique<CPlainIntegerReader>(m_function),
                             [column](DatabaseType) { return column; });
    else
        statement->template AddSelectToFunc<T>(column, m_function);
}

template <class T>
void CSerializableFunc<T>::AddLengthToSelect(const std::string& column, const std::string& alias,
                                             const LogRowStatementPtr& statement)
{
    statement->template AddSelectColumnLenToFunc<T>(column, alias, m_function);
}

template <class T>
void CSerializableFunc<T>::AddDummyToSelect(const LogRowStatementPtr& statement)
{
    statement->template AddDummyReader<T>(m_function);
}

// The base refuses this call and CreateDefaultFunc; a function class that can make a composite or
// a default overrides them.
template <class T>
SerializableFuncPtr CSerializableFunc<T>::CreateCompositeFunc(const std::string&,
                                                              const std::vector<std::string>&) const
{
    throw std::runtime_error("Cannot create compatible composite func from this");
}

template <class T>
SerializableFuncPtr CSerializableFunc<T>::CreateDefaultFunc(const std::string&,
                                                            const std::vector<std::string>&) const
{
    throw std::runtime_error("Cannot create compatible default func from this");
}

// The template bodies are in this file and the header declares the instantiations extern, so a new
// value type has to join the shared list to link.
#define BRIX_SERIALIZABLE_FUNC(T) template class CSerializableFunc<T>;
BRIX_LOG_ROW_VALUE_TYPES(BRIX_SERIALIZABLE_FUNC)
#undef BRIX_SERIALIZABLE_FUNC

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
