#include "database/logmappers/SerializableFunc.h"

#include <json/json.h>

#include <stdexcept>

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

template <class T>
void CSerializableFunc<T>::AddToSelect(const std::string& column, const LogRowStatementPtr& statement)
{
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

#define BRIX_SERIALIZABLE_FUNC(T) template class CSerializableFunc<T>;
BRIX_LOG_ROW_VALUE_TYPES(BRIX_SERIALIZABLE_FUNC)
#undef BRIX_SERIALIZABLE_FUNC

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
