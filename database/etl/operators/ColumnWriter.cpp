/*
 * Sends table cells to the bind variables of an open stream and produces the type tags that
 * declare those variables. Tag and writer have to agree: ColumnTypeTag takes type, extra code and
 * maximum length from the column's metadata, and WriteStringCell must be given the same extra code
 * when it sends the bytes. Writers are looked up by variable type code through WriterFor, in the
 * map from MakeColumnWriters. They test for a null cell first, because only a cell with a value
 * can be decoded through its dictionary.
 */
#include "database/etl/operators/ColumnWriter.h"

#include <algorithm>
#include <stdexcept>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

// The cell must not be null, which the callers test beforehand. A T other than the dictionary's
// value type ends in std::bad_cast.
template <class T>
T CellValue(AbstractTable& table, std::uint64_t column, std::uint64_t row)
{
    const auto& dictionary = dynamic_cast<const BaseDictionary<T>&>(*table.getDictionary(column, row));
    return dictionary.getValueForCode(table.getSurrogateValue(column, row));
}

// The overloads let the writer template pick the stream's write by the cell's value type. They
// have to stand above it, since for the built-in number types a later declaration would not be
// found at instantiation.
void Send(otl_nocommit_stream& stream, std::int16_t value)
{
    stream << static_cast<short>(value);
}

void Send(otl_nocommit_stream& stream, std::int32_t value)
{
    stream << static_cast<int>(value);
}

void Send(otl_nocommit_stream& stream, std::int64_t value)
{
    stream << static_cast<long long>(value);
}

void Send(otl_nocommit_stream& stream, double value)
{
    stream << value;
}

// Whole seconds only: the fraction is sent as 0. The special values have no
// calendar time and go as null.
void Send(otl_nocommit_stream& stream, const boost::posix_time::ptime& value)
{
    if (value.is_special())
    {
        stream << otl_null();
        return;
    }
    const auto date = value.date();
    const auto time = value.time_of_day();
    stream << otl_datetime(static_cast<int>(date.year()), static_cast<int>(date.month()),
                           static_cast<int>(date.day()), static_cast<int>(time.hours()),
                           static_cast<int>(time.minutes()), static_cast<int>(time.seconds()));
}

}  // namespace

template <class T>
void CWriterR<T>::operator()(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                             std::uint64_t row, ColumnMetadataType) const
{
    if (table.isNullValue(column, row))
        stream << otl_null();
    else
        Send(stream, CellValue<T>(table, column, row));
}

// The template's body is visible only in this source file, so other files can link just the types
// instantiated here. A further value type needs its own line and a matching Send.
template class CWriterR<std::int16_t>;
template class CWriterR<std::int32_t>;
template class CWriterR<std::int64_t>;
template class CWriterR<double>;
template class CWriterR<boost::posix_time::ptime>;

// The connection is borrowed, not owned: it has to outlive this writer and the copies of it held
// in a ColumnWriters map.
CWriterR<brix_blob_t>::CWriterR(otl_connect* connection) : m_connection(connection) {}

void CWriterR<brix_blob_t>::operator()(otl_nocommit_stream& stream, AbstractTable& table,
                                       std::uint64_t column, std::uint64_t row, ColumnMetadataType) const
{
    if (table.isNullValue(column, row))
    {
        stream << otl_null();
        return;
    }
    const brix_blob_t value = CellValue<brix_blob_t>(table, column, row);
    // Asked for at each write, so a changed maximum counts from the next value on. A negative
    // maximum becomes 0, which lets only an empty value pass. With a maximum of 100, a value of
    // 101 bytes throws before anything is sent for this variable.
    const auto limit = static_cast<std::uint64_t>(std::max(m_connection->get_max_long_size(), 0));
    if (value.size() > limit)
        throw std::runtime_error("Blob size (" + std::to_string(value.size()) + ") > chunk size (" +
                                 std::to_string(limit) + ")");
    stream.write_bytes(value.data(), static_cast<long long>(value.size()));
}

// UUID columns need this function instead of the map's writer for raw variables: that one reads
// the cell as a string and would fail on a UUID dictionary. IsUuidColumn tells the two kinds of
// column apart.
void WriteUuidCell(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column, std::uint64_t row)
{
    if (table.isNullValue(column, row))
    {
        stream << otl_null();
        return;
    }
    const auto value = CellValue<boost::uuids::uuid>(table, column, row);
    stream.write_bytes(value.data, static_cast<long long>(value.size()));
}

void WriteStringCell(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                     std::uint64_t row, ColumnMetadataType extraCode)
{
    // A null cell holds no code whose value could be sent, whatever the binding.
    if (table.isNullValue(column, row))
    {
        stream << otl_null();
        return;
    }
    const std::string value = CellValue<std::string>(table, column, row);
    switch (extraCode)
    {
        case ColumnMetadataType::Raw:
        {
            // The same maximum length sizes the variable in its "<raw[n]>" tag, so the cut keeps
            // the bytes within it: with a maximum of 8, an 11-byte value is sent as its first 8
            // bytes. A negative length counts as 0.
            const auto limit =
                static_cast<std::size_t>(std::max(table.getColumnMetadata(column).valueSize, 0));
            stream.write_bytes(value.data(), static_cast<long long>(std::min(limit, value.size())));
            break;
        }
        case ColumnMetadataType::Raw16:
            // Unlike the case above, a value that is too long is refused and not cut. A shorter
            // one goes out with its own length, without padding.
            if (value.size() > 16)
                throw std::runtime_error("Column '" + table.getColumnNameFromIndex(column) +
                                         "' holds a value of " + std::to_string(value.size()) +
                                         " bytes, more than the 16 bytes of its binding");
            stream.write_bytes(value.data(), static_cast<long long>(value.size()));
            break;
        default:
            stream << value;
            break;
    }
}

// The extra code and the length matter only for strings: length 50 gives "<char[50]>", or
// "<raw[50]>" with the Raw code, while Raw16 ignores the length and gives "<raw[16]>".
std::string OTLDataType(DataType type, ColumnMetadataType extraCode, std::int32_t maxLength)
{
    switch (type)
    {
        case DataType::Int16Type:
            return "<short>";
        case DataType::Int32Type:
            return "<int>";
        case DataType::Int64Type:
            return "<bigint>";
        case DataType::StringType:
            if (extraCode == ColumnMetadataType::Raw)
                return "<raw[" + std::to_string(maxLength) + "]>";
            if (extraCode == ColumnMetadataType::Raw16)
                return "<raw[16]>";
            return "<char[" + std::to_string(maxLength) + "]>";
        case DataType::UuidType:
            return "<raw[16]>";
        case DataType::DateTimeType:
            return "<timestamp>";
        case DataType::DoubleType:
            return "<double>";
        case DataType::BlobType:
            return "<raw_long>";
        default:
            throw std::runtime_error("OTLDataType(): unknown type " +
                                     std::to_string(static_cast<std::int32_t>(type)));
    }
}

std::string ColumnTypeTag(AbstractTable& table, std::uint64_t column)
{
    const ColumnMetadata metadata = table.getColumnMetadata(column);
    return OTLDataType(getDataType(metadata.dataType), metadata.metadataType, metadata.valueSize);
}

bool IsUuidColumn(ColumnType type)
{
    return type == ColumnType::UUID || type == ColumnType::UUID_U || type == ColumnType::UUID_O;
}

ColumnWriters MakeColumnWriters(otl_connect* longValueConnection)
{
    ColumnWriters writers;
    writers[OtlShort] = CWriterR<std::int16_t>();
    writers[OtlInt] = CWriterR<std::int32_t>();
    writers[OtlBigint] = CWriterR<std::int64_t>();
    // Text and raw variables share one function, because the extra code passed with each call
    // decides how the bytes are sent.
    writers[OtlText] = WriteStringCell;
    writers[OtlRaw] = WriteStringCell;
    writers[OtlDouble] = CWriterR<double>();
    // The long binary writer dereferences the connection at each write, so it is entered only when
    // there is one. Without it, timestamps have no writer either.
    if (longValueConnection != nullptr)
    {
        writers[OtlTimestamp] = CWriterR<boost::posix_time::ptime>();
        writers[OtlLongRaw] = CWriterR<brix_blob_t>(longValueConnection);
    }
    return writers;
}

const ColumnWriter& WriterFor(ColumnWriters& writers, std::int32_t code)
{
    // The index operator inserts an empty writer for an unknown code, which is why the map cannot
    // be const. The returned reference stays valid through later insertions, but not beyond the
    // map's life.
    return writers[code];
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
