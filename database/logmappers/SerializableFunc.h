#pragma once

#include <boost/function.hpp>
#include <memory>
#include <string>
#include <vector>

#include "database/logmappers/interfaces/UpgradeLogMapper.h"
#include "database/odbc/OtlTypes.h"
#include "database/queryobjects/SelectStatement.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

using CLogRowSelectStatement = QueryObjects::CSelectStatement<COtlNocommitLobStream, LogRow>;
using LogRowStatementPtr = std::shared_ptr<CLogRowSelectStatement>;

// Applies X to every value type of row functions that can be NULL, or to
// all six; for the explicit instantiations of the row-function templates.
#define BRIX_LOG_ROW_NULLABLE_TYPES(X) \
    X(otl_value<int>)                  \
    X(otl_value<long long>) X(otl_value<double>) X(otl_value<std::string>) X(otl_value<otl_datetime>)
#define BRIX_LOG_ROW_VALUE_TYPES(X) X(long long) BRIX_LOG_ROW_NULLABLE_TYPES(X)

/// What a row function does with the value read for its column.
template <class T>
using RowFunction = boost::function<void(LogRow*, const T&)>;

class ISerializableFunc;
using SerializableFuncPtr = std::shared_ptr<ISerializableFunc>;

/// A row function that moves one column value into a log row, made by name
/// and parameters through the row-function registry and written back as
/// {"factory":name,"params":[...]}.
class ISerializableFunc
{
public:
    ISerializableFunc(const std::string& name, const std::vector<std::string>& params)
        : m_name(name), m_params(params)
    {
    }
    virtual ~ISerializableFunc() = default;

    /// Attaches the function to the statement as the reader of the column.
    virtual void AddToSelect(const std::string& column, const LogRowStatementPtr& statement) = 0;
    /// Attaches the function as the reader of the column's length, selected
    /// under the alias.
    virtual void AddLengthToSelect(const std::string& column, const std::string& alias,
                                   const LogRowStatementPtr& statement) = 0;
    /// Attaches the function as a reader of no column.
    virtual void AddDummyToSelect(const LogRowStatementPtr& statement) = 0;
    /// The text form, written as the compact JSON writer writes it.
    virtual std::string Serialize() const;
    /// Whether the function fills a binary large-object symbol.
    virtual bool IsBlob() const { return false; }
    /// A "Composite" of this function's value type from its full parameters.
    virtual SerializableFuncPtr CreateCompositeFunc(const std::string& name,
                                                    const std::vector<std::string>& params) const = 0;
    /// A "Default" of this function's value type from its full parameters.
    virtual SerializableFuncPtr CreateDefaultFunc(const std::string& name,
                                                  const std::vector<std::string>& params) const = 0;

    const std::string& GetName() const { return m_name; }
    const std::vector<std::string>& GetParams() const { return m_params; }

private:
    std::string m_name;
    std::vector<std::string> m_params;
};

/// The typed base of every row function, one per column value type: plain
/// 64-bit integers and nullable 32-bit and 64-bit integers, doubles, texts
/// and date-times. Immutable once made.
template <class T>
class CSerializableFunc : public ISerializableFunc
{
public:
    CSerializableFunc(const std::string& name, const std::vector<std::string>& params)
        : ISerializableFunc(name, params), m_isBlob(name == "AddSymbolBlob")
    {
    }

    void AddToSelect(const std::string& column, const LogRowStatementPtr& statement) override;
    void AddLengthToSelect(const std::string& column, const std::string& alias,
                           const LogRowStatementPtr& statement) override;
    void AddDummyToSelect(const LogRowStatementPtr& statement) override;
    bool IsBlob() const override { return m_isBlob; }
    SerializableFuncPtr CreateCompositeFunc(const std::string& name,
                                            const std::vector<std::string>& params) const override;
    SerializableFuncPtr CreateDefaultFunc(const std::string& name,
                                          const std::vector<std::string>& params) const override;

    RowFunction<T> GetFunction() const { return m_function; }

protected:
    void SetFunction(RowFunction<T> function) { m_function = std::move(function); }

private:
    bool m_isBlob;
    RowFunction<T> m_function;
};

#define BRIX_EXTERN_SERIALIZABLE_FUNC(T) extern template class CSerializableFunc<T>;
BRIX_LOG_ROW_VALUE_TYPES(BRIX_EXTERN_SERIALIZABLE_FUNC)
#undef BRIX_EXTERN_SERIALIZABLE_FUNC

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
