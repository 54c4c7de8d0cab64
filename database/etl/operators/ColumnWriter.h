#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "database/etl/store/Blob.h"
#include "database/etl/store/ColumnDescription.h"
#include "database/etl/store/DataType.h"

class otl_connect;
class otl_nocommit_stream;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;

/// Sends the cell (column, row) of the table, or a null, to the stream's
/// next bind variable; the extra code says how a text cell is bound.
using ColumnWriter =
    std::function<void(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                       std::uint64_t row, ColumnMetadataType extraCode)>;
/// Writers by the variable type code of the bind variable they feed.
using ColumnWriters = std::unordered_map<std::int32_t, ColumnWriter>;

/// Sends a cell as the stream's write of T: short, int, long, double,
/// boost::posix_time::ptime or brix_blob_t. A null cell is sent as null.
template <class T>
class CWriterR
{
public:
    void operator()(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                    std::uint64_t row, ColumnMetadataType extraCode) const;
};

/// The long binary writer: refuses a value larger than the connection's
/// maximum long-value size at the time of the write, with "Blob size (n) >
/// chunk size (m)".
template <>
class CWriterR<brix_blob_t>
{
public:
    explicit CWriterR(otl_connect* connection);
    void operator()(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                    std::uint64_t row, ColumnMetadataType extraCode) const;

private:
    otl_connect* m_connection;
};

/// Sends the 16 bytes of a UUID cell as a binary value, or a null.
void WriteUuidCell(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                   std::uint64_t row);

/// Sends a cell of a STRING column. Extra code 0: the text (null for a null
/// cell) into a character variable as UTF-16, or its bytes into a fixed
/// binary variable. Extra code 1: at most the column's maximum length of
/// bytes. Extra code 2: the bytes in a 16-byte buffer; a longer value fails
/// with a runtime error naming the column. A null cell is sent as null.
void WriteStringCell(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                     std::uint64_t row, ColumnMetadataType extraCode);

/// The type tag of a bind variable: "<short>", "<int>", "<bigint>",
/// "<char[n]>", "<raw[n]>", "<raw[16]>", "<timestamp>", "<double>",
/// "<raw_long>"; "OTLDataType(): unknown type N" for any other value type.
std::string OTLDataType(DataType type, ColumnMetadataType extraCode, std::int32_t maxLength);
/// OTLDataType of the column's metadata entry.
std::string ColumnTypeTag(AbstractTable& table, std::uint64_t column);
/// Whether the column type holds UUIDs (UUID, UUID U, UUID O).
bool IsUuidColumn(ColumnType type);

/// The writers for the variable type codes 6, 4, 20, 1, 23 and 2; with a
/// connection also 8 (timestamps) and 10 (long binary values, checked
/// against that connection's maximum long-value size).
ColumnWriters MakeColumnWriters(otl_connect* longValueConnection);

/// The writer for the code; calling the empty writer of a code that has
/// none fails with std::bad_function_call.
const ColumnWriter& WriterFor(ColumnWriters& writers, std::int32_t code);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
