/*
 * Turns the values of a select stream into dictionary codes in table cells, one stream value per
 * call. MakeColumnReaders builds the map from variable type code to reader, and the readers have
 * to be called in the order in which the stream delivers its columns. A reader takes the value
 * first, learns from that read whether it was null, and touches the cell only as its last step.
 * Because of this order a failed read or an impossible date leaves the cell unchanged.
 */
#include "database/etl/operators/ColumnReaders.h"

#include <algorithm>
#include <cstring>

#include <boost/date_time/gregorian/gregorian_types.hpp>

#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/DataType.h"
#include "database/etl/store/NoCompressionDictionary.h"
#include "database/etl/store/NoDictionary.h"
#include "database/odbc/OtlStream.h"
#include "database/odbc/TextConversion.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

using ::Brix::Database::Common::DAL::OdbcOtl::Utf16PairsToUtf8;

// T has to be the value type of the column's dictionary, otherwise the reference cast throws
// std::bad_cast before the cell is changed. The cell receives only the code; the value itself
// stays with the dictionary.
template <class T>
void Store(AbstractTable& table, std::uint64_t column, std::uint64_t row, const T& value)
{
    auto& dictionary = dynamic_cast<BaseDictionary<T>&>(*table.getDictionary(column, row));
    table.setSurrogateValue0(column, row, dictionary.getCodeForValue(value));
}

// Reads one value of a type the stream's operator>> knows and stores it.
template <class Read, class T>
void ReadPlain(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column, std::uint64_t row)
{
    // Read is the type the stream extracts, T the type the dictionary holds. They can differ for
    // 64-bit integers, because std::int64_t is long on some platforms while the stream is read as
    // long long.
    Read value{};
    stream >> value;
    // The null state belongs to the value just extracted, so it is asked for after that read and
    // before the next one.
    if (stream.is_null())
        table.setNullValue0(column, row);
    else
        Store<T>(table, column, row, static_cast<T>(value));
}

}  // namespace

template <>
void CReaderR<short>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                           std::uint64_t row) const
{
    ReadPlain<short, std::int16_t>(stream, table, column, row);
}

template <>
void CReaderR<int>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                         std::uint64_t row) const
{
    ReadPlain<int, std::int32_t>(stream, table, column, row);
}

// The template argument only selects this reader. The value passes through long long and so keeps
// its 64 bits even where long has 32.
template <>
void CReaderR<long>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                          std::uint64_t row) const
{
    ReadPlain<long long, std::int64_t>(stream, table, column, row);
}

template <>
void CReaderR<double>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                            std::uint64_t row) const
{
    ReadPlain<double, double>(stream, table, column, row);
}

template <>
void CReaderR<std::string>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                                 std::uint64_t row) const
{
    // Characters outside the basic plane arrive as surrogate pairs and are
    // kept whole.
    std::u16string units;
    stream.read_unicode(units);
    if (stream.is_null())
        table.setNullValue0(column, row);
    else
        Store(table, column, row, Utf16PairsToUtf8(units.data(), units.size()));
}

template <>
void CReaderR<boost::uuids::uuid>::Read(otl_nocommit_stream& stream, AbstractTable& table,
                                        std::uint64_t column, std::uint64_t row) const
{
    std::string bytes;
    stream >> bytes;
    // Null and empty input both give length 0 and therefore a null cell; 5 bytes give 5 and 20
    // bytes give 16, so the copy below cannot run past the UUID.
    const std::size_t length = stream.is_null() ? 0 : std::min<std::size_t>(bytes.size(), 16);
    if (length == 0)
    {
        table.setNullValue0(column, row);
        return;
    }
    // A shorter value is padded with zero bytes, a longer one cut to 16.
    boost::uuids::uuid id{};
    std::memcpy(id.data, bytes.data(), length);
    Store(table, column, row, id);
}

template <>
void CReaderR<boost::posix_time::ptime>::Read(otl_nocommit_stream& stream, AbstractTable& table,
                                              std::uint64_t column, std::uint64_t row) const
{
    otl_datetime value;
    stream >> value;
    if (stream.is_null())
    {
        table.setNullValue0(column, row);
        return;
    }
    // The date library checks day, month and year in this order and then
    // the day's existence in its month; the fraction is dropped.
    const boost::gregorian::greg_day day(static_cast<unsigned short>(value.day));
    const boost::gregorian::greg_month month(static_cast<unsigned short>(value.month));
    const boost::gregorian::greg_year year(static_cast<unsigned short>(value.year));
    // The parts are checked one by one, but only here together: 31 February passes as a day and as
    // a month and throws when the date is built, before the cell is touched.
    const boost::gregorian::date date(year, month, day);
    const boost::posix_time::ptime time(date, boost::posix_time::hours(value.hour) +
                                                  boost::posix_time::minutes(value.minute) +
                                                  boost::posix_time::seconds(value.second));
    Store(table, column, row, time);
}

// Reads the value straight into one buffer. With a piece size of 4 and 10 bytes whose total is
// reported, the buffer goes from 4 to 10 after the first piece, and the reads ask for 4, 4 and 2
// bytes. Without a reported total it grows from 4 to 8 to 12 and is cut to 10 at the end.
void CReaderR<brix_blob_t>::Read(otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                                 std::uint64_t row) const
{
    otl_lob_stream lob;
    stream >> lob;
    brix_blob_t buffer(static_cast<std::size_t>(m_pieceSize));
    std::size_t offset = 0;
    bool first = true;
    while (!lob.eof())
    {
        // Without more space here the room for the next piece would be 0 although the value has
        // not ended.
        if (offset == buffer.size())
            buffer.resize(buffer.size() + static_cast<std::size_t>(m_pieceSize));
        const int room = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(m_pieceSize), buffer.size() - offset));
        // The piece writes into the buffer itself, so it is made anew in each pass, after any
        // resize that may have moved the data.
        otl_long_string piece(buffer.data() + offset, room);
        lob >> piece;
        // An empty piece makes the cell null and ends the read, so the lob is closed on this path
        // as well as after the loop.
        if (piece.len() == 0)
        {
            lob.close();
            table.setNullValue0(column, row);
            return;
        }
        offset += static_cast<std::size_t>(piece.len());
        if (first)
        {
            // The reported total sizes the buffer; a driver that reports none
            // makes it grow piece by piece.
            buffer.resize(std::max<std::size_t>(static_cast<std::size_t>(std::max(lob.len(), 0)), offset));
            first = false;
        }
    }
    lob.close();
    // Drops the unused tail, which would otherwise become part of the stored value.
    buffer.resize(offset);
    Store(table, column, row, buffer);
}

std::unordered_map<std::int32_t, ColumnReader> MakeColumnReaders(std::int32_t blobPieceSize)
{
    std::unordered_map<std::int32_t, ColumnReader> readers;
    // The reader is captured by copy, so the returned functions depend on nothing local and the
    // long binary reader takes its piece size along.
    auto bind = [](auto reader)
    {
        return [reader](otl_nocommit_stream& stream, AbstractTable& table, std::uint64_t column,
                        std::uint64_t row) { reader.Read(stream, table, column, row); };
    };
    readers[OtlShort] = bind(CReaderR<short>());
    readers[OtlInt] = bind(CReaderR<int>());
    readers[OtlBigint] = bind(CReaderR<long>());
    readers[OtlText] = bind(CReaderR<std::string>());
    readers[OtlRaw] = bind(CReaderR<boost::uuids::uuid>());
    readers[OtlTimestamp] = bind(CReaderR<boost::posix_time::ptime>());
    readers[OtlDouble] = bind(CReaderR<double>());
    readers[OtlLongRaw] = bind(CReaderR<brix_blob_t>(blobPieceSize));
    return readers;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
