#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/etl/store/DataType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CAbstractDictionary;

/// How a column's values are bound in database statements.
enum class ColumnMetadataType : std::int32_t
{
    /// Plain data of the value type (text of the column's length for strings).
    Plain = 0,
    /// Raw bytes of the column's length.
    Raw = 1,
    /// A 16-byte raw value.
    Raw16 = 2,
};

/// The options every producer sets, and those of the position column of
/// the distinct operator with positions. The low byte is the first flag of
/// the column metadata, the high byte the second.
inline constexpr std::uint16_t kColumnOptions = 256;
inline constexpr std::uint16_t kPositionColumnOptions = 257;

/// One column of a table.
struct ColumnDescription
{
    std::string name;
    ColumnType dataType = ColumnType::INT16;
    /// The largest value size the column's database binding allows.
    std::int32_t valueSize = 512;
    ColumnMetadataType metadataType = ColumnMetadataType::Plain;
    std::uint16_t options = kColumnOptions;

    bool firstFlag() const { return (options & 0xff) != 0; }
    bool secondFlag() const { return (options >> 8) != 0; }

    bool operator==(const ColumnDescription&) const = default;
};

/// The column metadata that the scan and write operators describe their
/// columns with is the column description itself.
using ColumnMetadata = ColumnDescription;

/// A column description with the dictionary to use (empty: a fresh one).
struct ColumnSpec
{
    ColumnDescription description;
    std::shared_ptr<CAbstractDictionary> dictionary;
};

struct NamedDictionary
{
    std::string name;
    std::shared_ptr<CAbstractDictionary> dictionary;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
