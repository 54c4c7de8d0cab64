// The typed writes into the next input variable and reads from the next
// result cell of the statement stream.
#include <cstring>

#include "database/odbc/OtlStreamImpl.h"
#include "database/odbc/TextConversion.h"

namespace Odbc = Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Detail;

namespace
{

otl_exception NotOpen()
{
    return otl_exception("The stream is not open", otl_error_stream_not_open);
}

// Copies through memcpy because a cell is only a byte address inside a buffer, which promises no
// alignment for T. Callers name T explicitly where the cell's width differs from the value's, as
// the number of bytes written follows from T alone.
template <class T>
void Store(unsigned char* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

template <class T>
T Load(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Converts to the variable's declared type rather than the caller's, because the cell is laid out
// for the declared one. The integer 7 goes into a double variable as 7.0, and 2.9 goes into an int
// variable as 2. The value must fit the declared type.
template <class T>
void StoreNumber(BindVariable& v, unsigned char* p, T value)
{
    switch (v.desc.ftype)
    {
        case otl_var_int:
            Store<SQLINTEGER>(p, static_cast<SQLINTEGER>(value));
            break;
        case otl_var_unsigned_int:
            Store<SQLUINTEGER>(p, static_cast<SQLUINTEGER>(value));
            break;
        case otl_var_short:
            Store<SQLSMALLINT>(p, static_cast<SQLSMALLINT>(value));
            break;
        // Both codes stand for an 8-byte integer cell, here and in LoadNumber.
        case otl_var_long_int:
        case otl_var_bigint:
            Store<SQLBIGINT>(p, static_cast<SQLBIGINT>(value));
            break;
        case otl_var_double:
            Store<SQLDOUBLE>(p, static_cast<SQLDOUBLE>(value));
            break;
        case otl_var_float:
            Store<SQLREAL>(p, static_cast<SQLREAL>(value));
            break;
        default:
            Incompatible();
    }
}

// A numeric cell in the type the caller reads: integers from floating
// columns are truncated toward zero.
template <class R>
R LoadNumber(const BindVariable& v, const unsigned char* p)
{
    // The column's type decides how many bytes are loaded, and only then is the result converted
    // to R. A bigint read as double keeps 53 significant bits, so 9007199254740993 arrives as
    // 9007199254740992.
    switch (v.desc.ftype)
    {
        case otl_var_int:
            return static_cast<R>(Load<SQLINTEGER>(p));
        case otl_var_short:
            return static_cast<R>(Load<SQLSMALLINT>(p));
        case otl_var_bigint:
        case otl_var_long_int:
            return static_cast<R>(Load<SQLBIGINT>(p));
        case otl_var_float:
            return static_cast<R>(Load<SQLREAL>(p));
        case otl_var_double:
            return static_cast<R>(Load<SQLDOUBLE>(p));
        default:
            Incompatible();
    }
}

// Callers pass 9 minus a precision of 1 to 9, so n runs from 0 to 8 and the largest result,
// 100000000, fits even a 32-bit unsigned long.
unsigned long Pow10(int n)
{
    unsigned long r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// The state of an open stream; every read and write of a closed one fails.
otl_stream::Impl& Opened(const std::unique_ptr<otl_stream::Impl>& impl)
{
    // Each public read and write passes through here first, which is why those methods can use
    // m_impl directly afterwards.
    if (!impl)
        throw NotOpen();
    return *impl;
}

// A number into the next input variable, which must be numeric: stored in
// the variable's own type.
template <class T>
void WriteNumber(otl_stream::Impl& impl, T value)
{
    BindVariable& v = impl.NextIn();
    if (!IsNumeric(v.desc.ftype))
        Incompatible();
    // The row is taken before AdvanceIn moves the write position, so the value and its indicator
    // land in the same cell.
    const auto row = static_cast<SQLULEN>(impl.inRow);
    StoreNumber(v, v.At(row), value);
    // An indicator other than SQL_NULL_DATA marks the cell as holding a value. It has to be
    // written each time, since the same cell may have carried a NULL in an earlier batch.
    v.ind[row] = 0;
    impl.AdvanceIn();
}

// The next result cell, which must be numeric, loaded by `load`; zero when
// it is NULL, the value untouched at the end of the data.
template <class T>
void ReadNumber(otl_stream::Impl& impl, T& value, T (*load)(const BindVariable&, const unsigned char*))
{
    BindVariable* v = impl.NextCell();
    if (v == nullptr)
        return;
    if (!IsNumeric(v->desc.ftype))
        Incompatible();
    // Row gives 0 for a column that is not bound, because such a cell holds just the current row,
    // and curRow for a bound one.
    const SQLULEN row = impl.Row(*v);
    impl.lastNull = v->ind[row] == SQL_NULL_DATA;
    // The cell's bytes are not looked at when it is NULL, as they carry no value then. The caller
    // sees 0 and tells it from a real 0 by lastNull.
    value = impl.lastNull ? T{} : load(*v, v->At(row));
    impl.Advance();
}

}  // namespace

void otl_stream::write_integer(long long value, int)
{
    WriteNumber(Opened(m_impl), value);
}

void otl_stream::write_floating(double value, int)
{
    WriteNumber(Opened(m_impl), value);
}

void otl_stream::write_datetime(const otl_datetime& value)
{
    BindVariable& v = Opened(m_impl).NextIn();
    if (v.desc.ftype != otl_var_timestamp)
        Incompatible();
    // Zero-initialised so that the fraction stays 0 when the precision is outside 1 to 9.
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(value.year);
    ts.month = static_cast<SQLUSMALLINT>(value.month);
    ts.day = static_cast<SQLUSMALLINT>(value.day);
    ts.hour = static_cast<SQLUSMALLINT>(value.hour);
    ts.minute = static_cast<SQLUSMALLINT>(value.minute);
    ts.second = static_cast<SQLUSMALLINT>(value.second);
    if (value.frac_precision > 0 && value.frac_precision <= 9)
    {
        // The parameter carries milliseconds; finer parts are dropped.
        const unsigned long nanoseconds = value.fraction * Pow10(9 - value.frac_precision);
        // The division drops the digits below a millisecond and the multiplication restores the
        // nanosecond unit that ODBC uses. A fraction of 123456 with precision 6 becomes 123456000
        // ns and is stored as 123000000.
        ts.fraction = static_cast<SQLUINTEGER>(nanoseconds / 1000000 * 1000000);
    }
    const auto row = static_cast<SQLULEN>(m_impl->inRow);
    Store(v.At(row), ts);
    v.ind[row] = 0;
    m_impl->AdvanceIn();
}

void otl_stream::write_null()
{
    BindVariable& v = Opened(m_impl).NextIn();
    // No type check is needed, because NULL suits every variable type. The cell's old bytes stay
    // in place and the indicator alone makes it NULL.
    v.ind[static_cast<std::size_t>(m_impl->inRow)] = SQL_NULL_DATA;
    m_impl->AdvanceIn();
}

void otl_stream::write_bytes(const void* data, long long length)
{
    BindVariable& v = Opened(m_impl).NextIn();
    const int t = v.desc.ftype;
    if (t != otl_var_raw && t != otl_var_raw_long && t != otl_var_blob)
        Incompatible();
    // The value of such a variable does not go into the row buffer but is kept until the statement
    // executes, so the elemBytes limit below does not apply to it.
    if (v.atExecution)
    {
        m_impl->StoreAtExecution(v, data, length);
        m_impl->AdvanceIn();
        return;
    }
    if (length < 0 || length > v.elemBytes)
        throw otl_exception("Input otl_long_string is too large to fit into the buffer",
                            otl_error_long_string_too_large, {}, m_impl->sql);
    // An empty value is stored with indicator 0, which keeps it distinct from NULL. The copy is
    // skipped then, so data may be null when length is 0.
    const auto row = static_cast<SQLULEN>(m_impl->inRow);
    if (length > 0)
        std::memcpy(v.At(row), data, static_cast<std::size_t>(length));
    v.ind[row] = static_cast<SQLLEN>(length);
    m_impl->AdvanceIn();
}

void otl_stream::write_unicode(const char16_t* units, long long count)
{
    BindVariable& v = Opened(m_impl).NextIn();
    const int t = v.desc.ftype;
    if (t == otl_var_char)
    {
        // For a character variable elem_size counts the terminator, so a size of 21 accepts at
        // most 20 UTF-16 units. The long text types below count text only and accept the full
        // elem_size.
        if (count > v.desc.elem_size - 1)
            throw otl_exception("Input string value is too large to fit into the buffer",
                                otl_error_string_too_large, {}, m_impl->sql);
    }
    else if (t == otl_var_varchar_long || t == otl_var_clob)
    {
        if (count > v.desc.elem_size)
            throw otl_exception("Input otl_long_string is too large to fit into the buffer",
                                otl_error_long_string_too_large, {}, m_impl->sql);
    }
    else
        Incompatible();
    const auto row = static_cast<SQLULEN>(m_impl->inRow);
    unsigned char* p = v.At(row);
    // Count is in UTF-16 units while the buffer and the indicator work in bytes. For "abc", 6
    // bytes are copied, p[6] and p[7] receive the terminator and the indicator is 6, leaving the
    // terminator out. The cell therefore needs room for one unit more than the text.
    const std::size_t bytes = static_cast<std::size_t>(count) * 2;
    if (bytes > 0)
        std::memcpy(p, units, bytes);
    p[bytes] = 0;
    p[bytes + 1] = 0;
    v.ind[row] = static_cast<SQLLEN>(bytes);
    m_impl->AdvanceIn();
}

void otl_stream::read_integer(long long& value, int)
{
    ReadNumber(Opened(m_impl), value, LoadNumber<long long>);
}

void otl_stream::read_floating(double& value)
{
    ReadNumber(Opened(m_impl), value, LoadNumber<double>);
}

void otl_stream::read_datetime(otl_datetime& value)
{
    BindVariable* v = Opened(m_impl).NextCell();
    if (v == nullptr)
        return;
    if (v->desc.ftype != otl_var_timestamp)
        Incompatible();
    const SQLULEN row = m_impl->Row(*v);
    m_impl->lastNull = v->ind[row] == SQL_NULL_DATA;
    // On NULL the date fields keep what the caller had in them, and only lastNull tells the
    // difference.
    if (!m_impl->lastNull)
    {
        const auto ts = Load<SQL_TIMESTAMP_STRUCT>(v->At(row));
        value.year = ts.year;
        value.month = ts.month;
        value.day = ts.day;
        value.hour = ts.hour;
        value.minute = ts.minute;
        value.second = ts.second;
        // The caller's frac_precision is an input here and selects the unit of the result. With
        // 123000000 ns, precision 3 divides by 1000000 and gives 123; precision 0 gives no
        // fraction.
        value.fraction = value.frac_precision > 0 && value.frac_precision <= 9
                             ? ts.fraction / Pow10(9 - value.frac_precision)
                             : 0;
    }
    m_impl->Advance();
}

void otl_stream::read_long_string(otl_long_string& value)
{
    BindVariable* v = Opened(m_impl).NextCell();
    if (v == nullptr)
        return;
    const int t = v->desc.ftype;
    // Text columns are turned away with a message of their own, since their cells hold UTF-16
    // units that a byte string would misrepresent.
    if (t == otl_var_varchar_long || t == otl_var_clob)
        throw otl_exception(
            "otl_long_unicode_string should be used with strings when OTL_UNICODE is enabled,  and "
            "otl_long_string "
            "should be use with strings when OTL_UNICODE is not enabled",
            otl_error_long_unicode_string, {}, m_impl->sql);
    if (t != otl_var_raw && t != otl_var_raw_long && t != otl_var_blob)
        Incompatible();
    long long length = 0;
    // A short binary column of a row read column by column was fetched
    // whole when the stream reached it; only long columns are read here.
    if (v->bound || t == otl_var_raw)
    {
        const SQLLEN ind = v->ind[m_impl->Row(*v)];
        m_impl->lastNull = ind == SQL_NULL_DATA;
        if (!m_impl->lastNull)
        {
            // The indicator can exceed what the cell holds when the driver cut the value, and
            // SQL_NO_TOTAL gives no length at all, so the cell size caps it. The caller's buffer
            // caps it again: 100 available bytes and a buf_size of 40 yield 40.
            const long long available =
                ind == SQL_NO_TOTAL ? v->elemBytes : std::min<long long>(ind, v->elemBytes);
            length = std::min<long long>(available, value.buf_size);
            if (length > 0)
                std::memcpy(value.v, v->At(m_impl->Row(*v)), static_cast<std::size_t>(length));
        }
    }
    else
    {
        // A long column read in one go: at most the buffer's size.
        SQLLEN ind = 0;
        // Gives SQLGetData a non-null target when the caller's buffer has no room. The length
        // passed is then 0, so nothing is written to it, but the call still reports whether the
        // column is NULL.
        unsigned char scratch = 0;
        void* target = value.buf_size > 0 ? static_cast<void*>(value.v) : &scratch;
        const SQLRETURN rc = SQLGetData(m_impl->stmt, static_cast<SQLUSMALLINT>(v->desc.pos), SQL_C_BINARY,
                                        target, std::max(value.buf_size, 0), &ind);
        m_impl->Check(rc, "SQLGetData");
        m_impl->lastNull = rc == SQL_NO_DATA || ind == SQL_NULL_DATA;
        // For a cut value the indicator reports the full length rather than the bytes delivered,
        // hence the limit to buf_size.
        if (!m_impl->lastNull)
            length = ind == SQL_NO_TOTAL ? value.buf_size : std::min<long long>(ind, value.buf_size);
    }
    // A NULL sets the length to 0, while the bytes of the caller's buffer stay as they were.
    value.set_len(static_cast<int>(length));
    m_impl->Advance();
}

bool otl_stream::read_unicode(std::u16string& value)
{
    BindVariable* v = Opened(m_impl).NextCell();
    if (v == nullptr)
        return false;
    const int t = v->desc.ftype;
    if (t != otl_var_char && t != otl_var_varchar_long && t != otl_var_clob)
        Incompatible();
    value.clear();
    if (v->bound || t == otl_var_char)
    {
        const SQLULEN row = m_impl->Row(*v);
        const SQLLEN ind = v->ind[row];
        m_impl->lastNull = ind == SQL_NULL_DATA;
        if (!m_impl->lastNull)
        {
            // One unit of the cell is reserved for the terminator, so a cell of 42 bytes holds at
            // most 20 units of text.
            const std::size_t capacity = static_cast<std::size_t>(v->elemBytes) / 2 - 1;
            std::size_t units = ind == SQL_NO_TOTAL ? capacity : std::min<std::size_t>(ind / 2, capacity);
            const auto* p = reinterpret_cast<const char16_t*>(v->At(row));
            std::size_t n = 0;
            // The text ends at the first zero unit even when the indicator promises more.
            while (n < units && p[n] != 0)
                ++n;
            value.assign(p, n);
        }
    }
    else
    {
        // A long text column in LOB-stream mode: read it whole, in chunks.
        char16_t chunk[4096];
        m_impl->lastNull = false;
        // Successive SQLGetData calls on one column continue where the last one stopped. A text of
        // 5000 units first reports 10000 bytes and delivers 4095 units, then reports the remaining
        // 1810 bytes and delivers 905.
        for (;;)
        {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(m_impl->stmt, static_cast<SQLUSMALLINT>(v->desc.pos), SQL_C_WCHAR,
                                            chunk, sizeof chunk, &ind);
            if (rc == SQL_NO_DATA)
                break;
            m_impl->Check(rc, "SQLGetData");
            if (ind == SQL_NULL_DATA)
            {
                m_impl->lastNull = true;
                break;
            }
            // A full chunk holds 4096 units including the terminator the driver adds to each
            // piece, so 4095 are text. An indicator of 8192 bytes or more means that the piece was
            // cut.
            std::size_t units = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof chunk))
                                    ? sizeof chunk / 2 - 1
                                    : static_cast<std::size_t>(ind) / 2;
            value.append(chunk, units);
            // Plain success marks the last piece, while a cut piece returns SQL_SUCCESS_WITH_INFO
            // and the loop goes on.
            if (rc == SQL_SUCCESS)
                break;
        }
    }
    m_impl->Advance();
    // True also for a NULL cell, which leaves the value empty and sets lastNull. False means only
    // the end of the data.
    return true;
}

void otl_stream::read_lob(otl_lob_stream& lob)
{
    BindVariable* v = Opened(m_impl).NextCell();
    if (v == nullptr)
        return;
    // A bound column has already been fetched into the row buffer, so only an unbound long column
    // can be handed over for reading in pieces.
    if (!IsLong(v->desc.ftype) || v->bound)
        Incompatible();
    // Nothing is fetched here. The lob stream gets the column's position and fresh counters before
    // Advance moves this stream to the next cell.
    lob.m_stream = this;
    lob.m_column = v->desc.pos;
    lob.m_total = 0;
    lob.m_eof = false;
    lob.m_first = true;
    lob.m_null = false;
    // The null flag belongs to the cell now read: a NULL long column before
    // this one must not make it look NULL.
    m_impl->lastNull = false;
    m_impl->Advance();
}
