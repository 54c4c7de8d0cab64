/*
 * Moves values between C++ types and the variables of a statement, choosing the conversion by the
 * type the stream reports for the next variable. Text passes between UTF-8 and the driver, while
 * binary values are copied byte for byte. Short binary columns are read in one go by
 * BoundedBinaryRead and long ones piece by piece by PiecewiseRead; ReadBinary picks between them.
 * While the stream lives, its own size limit for long values replaces the connection's, so the
 * connection must outlive the stream.
 */
#include "database/connection/OtlNocommitLobStream.h"

#include <algorithm>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/uuid/uuid.hpp>
#include <climits>
#include <stdexcept>

#include "database/odbc/TextConversion.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{
// The type of the next variable of one direction ("IN" or "OUT"); fails
// when the stream has none.
int TypeOf(const otl_var_desc* desc, const char* direction)
{
    if (desc == nullptr)
        throw std::runtime_error(
            std::string("COtlNocommitLobStream: Failed to get the descriptor of the next ") + direction +
            " variable.");
    return desc->ftype;
}

// Blobs are read one row at a time.
void RequireSingleRowBuffer(int streamBufferSize)
{
    if (streamBufferSize > 1)
        throw std::runtime_error(
            "COtlNocommitLobStream: Parameter [streamBufferSize] must be set to 1 when blobs are read from "
            "the stream.");
}

[[noreturn]] void ThrowUnsupportedWrite(int type, const char* source)
{
    throw std::runtime_error("COtlNocommitLobStream (write): Not supported data type: " +
                             std::to_string(type) + " from " + source);
}
}  // namespace

// Saves the connection's limit for long values, sets its own and opens the statement. Streams that
// overlap on one connection must end in the reverse order of their creation, otherwise the last
// one to end puts back the limit of another stream instead of the original.
COtlNocommitLobStream::COtlNocommitLobStream(int streamBufferSize, const char* sql, otl_connect& connection,
                                             bool lob_stream_mode, int maxLongSize,
                                             otl_result_mode resultMode)
    : m_maxLongSize(maxLongSize), m_connection(&connection)
{
    if (lob_stream_mode)
        set_lob_stream_mode(true);
    set_result_mode(resultMode);
    m_previousMaxLongSize = connection.get_max_long_size();
    // The connection gets at least 1, while m_maxLongSize keeps the value as given; the read
    // methods do their own clamping.
    connection.set_max_long_size(maxLongSize < 1 ? 1 : maxLongSize);
    try
    {
        open(streamBufferSize, sql, connection);
    }
    catch (...)
    {
        // The destructor does not run when a constructor raises, so the old limit has to be put
        // back here.
        connection.set_max_long_size(m_previousMaxLongSize);
        throw;
    }
}

COtlNocommitLobStream::~COtlNocommitLobStream()
{
    if (m_previousMaxLongSize != 0)
        m_connection->set_max_long_size(m_previousMaxLongSize);
}

// Sends the bytes unchanged. Sizes above INT_MAX, 2147483647 bytes, are refused before anything is
// written.
void COtlNocommitLobStream::WriteBinary(const void* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error(
            "COtlNocommitLobStream: Failed to write the blob to the database. The blob size exceeds "
            "INT_MAX.");
    write_bytes(data, static_cast<long long>(size));
}

// The statement decides how the string is taken: as UTF-8 text for character variables, as plain
// bytes for binary ones. Only the text path looks at the content.
COtlNocommitLobStream& COtlNocommitLobStream::operator<<(const std::string& text)
{
    const int type = TypeOf(describe_next_in_var(), "IN");
    switch (type)
    {
        case otl_var_char:
        case otl_var_varchar_long:
            // Characters above U+FFFF, such as emoji, are replaced before the text is sent. The
            // base operator is named in full because an unqualified call would come back to this
            // overload and never end.
            if (ContainsSupplementaryCharacters(text))
                otl_nocommit_stream::operator<<(ReplaceSupplementaryCharacters(text));
            else
                otl_nocommit_stream::operator<<(text);
            break;
        case otl_var_raw:
        case otl_var_raw_long:
            WriteBinary(text.data(), text.size());
            break;
        default:
            ThrowUnsupportedWrite(type, "std::string");
    }
    return *this;
}

// Accepts binary variables only. Long text variables are refused as well, through the default
// branch, which reports the type number.
COtlNocommitLobStream& COtlNocommitLobStream::operator<<(const std::vector<std::uint8_t>& bytes)
{
    const int type = TypeOf(describe_next_in_var(), "IN");
    switch (type)
    {
        case otl_var_char:
            throw std::runtime_error(
                "COtlNocommitLobStream: It is not supported to write data of type otl_var_char (text) from "
                "std::vector.");
        case otl_var_raw:
        case otl_var_raw_long:
            WriteBinary(bytes.data(), bytes.size());
            break;
        default:
            ThrowUnsupportedWrite(type, "std::vector");
    }
    return *this;
}

// Sends the 16 bytes in the order in which the uuid stores them, without asking for the variable's
// type first.
COtlNocommitLobStream& COtlNocommitLobStream::operator<<(const boost::uuids::uuid& id)
{
    write_bytes(id.data, 16);
    return *this;
}

COtlNocommitLobStream& COtlNocommitLobStream::operator<<(bool flag)
{
    write_integer(flag ? 1 : 0, otl_var_int);
    return *this;
}

COtlNocommitLobStream& COtlNocommitLobStream::operator<<(const boost::posix_time::ptime& time)
{
    // Special values such as not_a_date_time or the infinities have no year, month or day to pass
    // on.
    if (time.is_special())
        throw std::runtime_error("COtlNocommitLobStream: A time point without a date cannot be written.");
    const auto date = time.date();
    const auto day = time.time_of_day();
    // Whole seconds: the sub-second part is dropped, not rounded.
    write_datetime(otl_datetime(date.year(), date.month(), date.day(), static_cast<int>(day.hours()),
                                static_cast<int>(day.minutes()), static_cast<int>(day.seconds()), 0, 0));
    return *this;
}

// Reads a binary value in one call into a buffer sized beforehand. At the end of the result the
// target stays as it was. The caller has already checked through TypeOf that there is a next
// variable, so the descriptor is used without another test.
template <class Target>
void COtlNocommitLobStream::BoundedBinaryRead(Target& target)
{
    RequireSingleRowBuffer(get_stream_buffer_size());
    if (eof() != 0)
        return;
    const otl_var_desc* desc = describe_next_out_var();
    // A declared column size within the limit is the exact buffer size, since no value can be
    // longer than its column.
    const bool exact = desc->array_size == 1 && desc->elem_size >= 1 && desc->elem_size <= m_maxLongSize;
    // Otherwise one byte more than the limit tells a value that just fits from one that is too
    // long. With a limit of 100 the buffer has 101 bytes: a value of 100 bytes passes, and one
    // that fills all 101 raises. A limit of 0 or less leaves one byte, so only an empty value
    // passes.
    const int capacity = exact ? desc->elem_size : std::max(m_maxLongSize, 0) + 1;
    target.assign(static_cast<std::size_t>(capacity), 0);
    // The value writes straight into the target's memory, so the target must not be resized until
    // the read is done.
    otl_long_string value(target.data(), capacity);
    read_long_string(value);
    if (!exact && value.len() >= capacity)
        throw std::runtime_error(
            "COtlNocommitLobStream: Buffer overflow. Failed to read the blob from the database.");
    target.resize(static_cast<std::size_t>(value.len()));
    target.shrink_to_fit();
}

// Reads a long binary value in pieces of at most m_maxLongSize bytes, which limits the piece and
// not the whole value. With a limit of 4 and a reported length of 10, the buffer starts at 4
// bytes, grows to 10 after the first piece, and the pieces are 4, 4 and 2 bytes. Without a
// reported length it grows from 4 to 8 to 12 and is cut to 10 at the end.
template <class Target>
void COtlNocommitLobStream::PiecewiseRead(Target& target)
{
    if (!get_lob_stream_mode())
        throw std::runtime_error(
            "COtlNocommitLobStream: lob_stream_mode needs to be turn ON for reading(SELECT) in constructor.");
    RequireSingleRowBuffer(get_stream_buffer_size());
    if (eof() != 0)
        return;
    otl_lob_stream lob;
    read_lob(lob);
    // A size below 1 still reads: one byte per piece rather than none.
    const std::size_t maxPiece = static_cast<std::size_t>(std::max(m_maxLongSize, 1));
    target.assign(maxPiece, 0);
    std::size_t offset = 0;
    std::size_t piece = maxPiece;
    bool first = true;
    while (lob.is_reading() && !lob.eof())
    {
        if (offset >= target.size())
            target.resize(offset + maxPiece);  // the driver gave no total length: grow as pieces arrive
        // Keeps the piece inside the buffer, since the driver writes directly into it.
        piece = std::min(piece, target.size() - offset);
        otl_long_string part(target.data() + offset, static_cast<int>(piece));
        lob >> part;
        // The total length is looked at only after the first piece. A value that ended with it is
        // cut to what arrived; otherwise a reported length sizes the buffer once for all remaining
        // pieces.
        if (first)
        {
            first = false;
            if (lob.eof())
                target.resize(static_cast<std::size_t>(part.len()));
            else if (lob.len() > 0)
                target.resize(static_cast<std::size_t>(lob.len()));
            // Resizing may move the buffer, after which part points to the old memory. Only its
            // length is used below, and the next turn makes a new one.
            target.shrink_to_fit();
        }
        offset += static_cast<std::size_t>(part.len());
    }
    // Drops the bytes that no piece has filled. A value without any piece ends up empty.
    if (offset < target.size())
        target.resize(offset);
    target.shrink_to_fit();
    lob.close();
}

// Returns false, with nothing read, for a type that is neither binary nor long text, so that each
// caller can raise its own message.
template <class Target>
bool COtlNocommitLobStream::ReadBinary(int type, Target& target, const char* targetName)
{
    switch (type)
    {
        case otl_var_raw:
            BoundedBinaryRead(target);
            return true;
        case otl_var_varchar_long:
            throw std::runtime_error(
                std::string(
                    "COtlNocommitLobStream: type otl_var_varchar_long is not supported to read into ") +
                targetName);
        case otl_var_raw_long:
            PiecewiseRead(target);
            return true;
        default:
            return false;
    }
}

COtlNocommitLobStream& COtlNocommitLobStream::operator>>(std::string& text)
{
    const int type = TypeOf(describe_next_out_var(), "OUT");
    switch (type)
    {
        case otl_var_char:
        {
            std::u16string units;
            // When read_unicode returns false, the text keeps its former content.
            if (read_unicode(units))
                text = Utf16ToUtf8(units.data(), units.size());
            break;
        }
        default:
            // Binary columns land in the string as raw bytes, without any conversion to UTF-8.
            if (!ReadBinary(type, text, "string"))
                throw std::runtime_error("COtlNocommitLobStream: type " + std::to_string(type) +
                                         " to read into string");
    }
    return *this;
}

// Takes binary columns only; text is refused rather than handed over as bytes in some encoding.
COtlNocommitLobStream& COtlNocommitLobStream::operator>>(std::vector<std::uint8_t>& bytes)
{
    const int type = TypeOf(describe_next_out_var(), "OUT");
    switch (type)
    {
        case otl_var_char:
            throw std::runtime_error(
                "COtlNocommitLobStream: It is not supported to read data of type otl_var_char (text) to "
                "std::vector.");
        default:
            if (!ReadBinary(type, bytes, "std::vector"))
                throw std::runtime_error("COtlNocommitLobStream: Unknown type " + std::to_string(type) +
                                         " read into std::vector");
    }
    return *this;
}

COtlNocommitLobStream& COtlNocommitLobStream::operator>>(boost::uuids::uuid& id)
{
    // Copies at most 16 bytes from the start of the value; what a shorter or
    // NULL value does not cover keeps its former content.
    otl_long_string value(id.data, 16);
    read_long_string(value);
    return *this;
}

COtlNocommitLobStream& COtlNocommitLobStream::operator>>(bool& flag)
{
    // Starts at 0, so the flag becomes false if the read stores nothing. Numbers such as 2 or -1
    // give true, just as 1 does.
    long long value = 0;
    read_integer(value, otl_var_int);
    flag = static_cast<std::int32_t>(value) != 0;
    return *this;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
