#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

#include "database/etl/store/DataType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;

/// A function that computes one extra column for every row of a block from
/// plan constants and columns of the same row. Parse once, Walk for every
/// pair of tables, then Compute row by row.
class CAdHocFunction
{
public:
    virtual ~CAdHocFunction() = default;

    virtual DataType GetOutputType() const = 0;
    /// How the write operator binds a text output (0 characters, 2 sixteen raw bytes).
    virtual std::int32_t GetMetadataCode() const { return 0; }
    /// Computes the row and stores it in the output column of the target.
    virtual void Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                         std::uint64_t targetRow) = 0;
    /// Binds the output column of the target and the input columns of the
    /// source by name, checking the inputs' value types.
    virtual void Walk(AbstractTable& source, AbstractTable& target) = 0;

    /// Reads "name" and "column", then the class's own keys.
    void Parse(const Json::Value& element);

    std::string name;
    std::string column;
    std::uint64_t outputColumnIndex = 0;

protected:
    virtual void DoParse(const Json::Value& element) = 0;
    /// Looks up the output column in the target.
    void BindOutput(AbstractTable& target);
    /// The text member of a key; "<owner>::DoParse(): field '<key>' is
    /// required." or "... is not string." otherwise.
    static std::string RequiredText(const Json::Value& element, const std::string& key,
                                    const std::string& owner);
    /// The index of an input column, checked for its value type.
    static std::uint64_t BindInput(AbstractTable& source, const std::string& columnName, DataType type,
                                   const std::string& error);
};

class AbstractAdHocFactory
{
public:
    virtual ~AbstractAdHocFactory() = default;
    virtual std::shared_ptr<CAdHocFunction> Create() const = 0;
};

template <class T>
class ExpressionFactory final : public AbstractAdHocFactory
{
public:
    std::shared_ptr<CAdHocFunction> Create() const override { return std::make_shared<T>(); }
};

/// Function name -> factory, per operator.
using AdHocRegistry = std::map<std::string, std::shared_ptr<AbstractAdHocFactory>>;

/// Enters "brix.constant", "brix.fw_object_uri", "brix.occurred_to_hour",
/// "brix.ones_complement" and "brix.ipaddress"; existing entries stay.
void RegisterAdHocFunctions(AdHocRegistry& registry);

/// The parsed function of one "scalars" element; an unknown name throws
/// std::out_of_range.
std::shared_ptr<CAdHocFunction> CreateAdHocFunction(const AdHocRegistry& registry,
                                                    const Json::Value& element);

// Cell writers: the code of the value in the column's dictionary, stored in the cell.
void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, std::int64_t value);
void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, std::int32_t value);
void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, std::int16_t value);
void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, const std::string& value);
void SetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row, double value);

/// The value of a cell through its column's dictionary; the cell must not be null.
template <class T>
T GetCellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
