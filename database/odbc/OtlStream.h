#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlResultMode.h"
#include "database/odbc/OtlTypes.h"

class otl_stream;

/// Passed as the reference-cursor argument of a stream, opens a statement
/// that is not a query (a procedure call) as an implicit select: it executes
/// as soon as one row of inputs is written, and the rows of the result set it
/// returns are read from the stream, described by describe_out_vars.
inline constexpr const char* otl_implicit_select = "otl_implicit_select";

/// Reads one long column of the current row piece by piece; attached by
/// reading it from a stream in LOB-stream mode.
class otl_lob_stream
{
public:
    otl_lob_stream() = default;
    /// Reads the next piece into the buffer (at most its size); the piece's
    /// length is set into the buffer. Raises "CLOB/BLOB stream is not open
    /// for reading" when nothing is attached.
    otl_lob_stream& operator>>(otl_long_string& piece);
    /// Total length of the value, known after the first piece (0 for NULL).
    int len() const { return m_total; }
    bool eof() const { return m_eof; }
    bool is_reading() const { return m_stream != nullptr; }
    bool is_null() const { return m_null; }
    void close();

private:
    friend class otl_stream;
    otl_stream* m_stream = nullptr;
    int m_column = 0;
    int m_total = 0;
    bool m_eof = true;
    bool m_first = true;
    bool m_null = false;
};

/// A statement opened on a connection. Bind variables are declared in the
/// statement text as ":name<type>" and written in their order; result
/// columns are read in select-list order, row by row. The stream never
/// commits: the transaction on the connection does.
///
/// A text that starts with SELECT or WITH is a select; anything else is an
/// in/out statement that executes when its buffer of input rows is full or
/// on flush or close, unless opened as an implicit select
/// (otl_implicit_select). In LOB-stream mode every statement is opened as an
/// implicit select: executed as soon as one row of inputs is written, and
/// whatever rows it produces are readable; long columns are then read
/// piecewise through otl_lob_stream.
class otl_stream
{
public:
    otl_stream();
    otl_stream(int bufferSize, const char* sql, otl_connect& connect, const char* refCursor = nullptr,
               const char* label = nullptr);
    otl_stream(const otl_stream&) = delete;
    otl_stream& operator=(const otl_stream&) = delete;
    /// Closes the statement, sending buffered input rows unless an exception
    /// is unwinding.
    virtual ~otl_stream() noexcept(false);

    void open(int bufferSize, const char* sql, otl_connect& connect, const char* refCursor = nullptr,
              const char* label = nullptr);
    void close();
    bool good() const;
    /// True when no row is left to read.
    int eof();
    /// Executes the buffered input rows of an in/out statement.
    void flush();
    /// Runs a statement without input variables again on the statement
    /// prepared at open, so that the server does not parse it anew; the rows
    /// of the previous execution are dropped. For a statement with input
    /// variables, drops the rows written but not yet sent.
    void rewind();
    /// Drops the rows of the last execution but keeps the statement prepared
    /// for rewind; the connection then holds no result set for it.
    void close_cursor();
    /// Whether the value read last was NULL.
    int is_null() const;
    /// Rows affected by the statement's executions so far.
    long get_rpc() const;
    void set_lob_stream_mode(bool mode);
    bool get_lob_stream_mode() const { return m_lobMode; }
    /// Takes effect at the next open.
    void set_result_mode(otl_result_mode mode) { m_resultMode = mode; }
    otl_result_mode get_result_mode() const { return m_resultMode; }
    /// The native statement handle (SQLHSTMT), for calls the layer does not
    /// wrap; null when the stream is not open.
    void* get_stmt_handle() const;
    int get_stream_buffer_size() const;

    otl_var_desc* describe_in_vars(int& count);
    /// The result columns of the statement run last, as one array of count
    /// entries in select-list order (null when there is none); valid until
    /// the next call or the stream's next execution.
    otl_var_desc* describe_out_vars(int& count);
    /// The next input variable / result column, or null when there is none.
    otl_var_desc* describe_next_in_var();
    otl_var_desc* describe_next_out_var();

    // Primitive writes into the next input variable.
    void write_integer(long long value, int sourceType);
    void write_floating(double value, int sourceType);
    void write_datetime(const otl_datetime& value);
    void write_null();
    void write_bytes(const void* data, long long length);
    void write_unicode(const char16_t* units, long long count);

    // Primitive reads from the next result column; on end of data they
    // leave the target unchanged.
    void read_integer(long long& value, int targetType);
    void read_floating(double& value);
    void read_datetime(otl_datetime& value);
    void read_long_string(otl_long_string& value);
    /// Reads a character column as UTF-16; false (target unchanged) at end of data.
    bool read_unicode(std::u16string& value);
    void read_lob(otl_lob_stream& lob);

    struct Impl;

protected:
    friend class otl_lob_stream;
    std::unique_ptr<Impl> m_impl;
    bool m_lobMode = false;
    otl_result_mode m_resultMode = otl_result_mode::cached;
};

/// A stream that never commits: every stream of the server is one.
class otl_nocommit_stream : public otl_stream
{
public:
    otl_nocommit_stream() = default;
    otl_nocommit_stream(int bufferSize, const char* sql, otl_connect& connect,
                        const char* refCursor = nullptr, const char* label = nullptr)
        : otl_stream(bufferSize, sql, connect, refCursor, label)
    {
    }

    /// UTF-8 text into a character parameter (converted to UTF-16, invalid
    /// UTF-8 dropped) or its bytes into a short binary parameter.
    otl_nocommit_stream& operator<<(const std::string& text);
    otl_nocommit_stream& operator<<(const char* text) { return *this << std::string(text); }
    /// A character column as UTF-8, or a short binary column's bytes.
    otl_nocommit_stream& operator>>(std::string& text);
};

template <class S>
concept otl_stream_type = std::is_base_of_v<otl_stream, S>;

// Numeric, date-time, NULL and long-string operators of every stream. They
// return the stream's own type so that chains keep the derived operators.
template <otl_stream_type S>
S& operator<<(S& s, int v)
{
    s.write_integer(v, otl_var_int);
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, short v)
{
    s.write_integer(v, otl_var_short);
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, unsigned v)
{
    s.write_integer(v, otl_var_unsigned_int);
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, long v)
{
    s.write_integer(v, otl_var_long_int);
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, unsigned long v)
{
    s.write_integer(static_cast<long long>(v), otl_var_bigint);
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, long long v)
{
    s.write_integer(v, otl_var_bigint);
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, double v)
{
    s.write_floating(v, otl_var_double);
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, float v)
{
    s.write_floating(v, otl_var_float);
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, const otl_datetime& v)
{
    s.write_datetime(v);
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, const otl_null&)
{
    s.write_null();
    return s;
}
template <otl_stream_type S>
S& operator<<(S& s, const otl_long_string& v)
{
    s.write_bytes(v.v, v.len());
    return s;
}
template <otl_stream_type S, class T>
S& operator<<(S& s, const otl_value<T>& v)
{
    if (v.ind)
        s.write_null();
    else
        s << v.v;
    return s;
}

// The integer types narrower than long long that a stream reads, each with
// the variable type it asks for (-1 for every other type); read through a
// long long.
template <class T>
inline constexpr int otl_narrow_integer_var = -1;
template <>
inline constexpr int otl_narrow_integer_var<int> = otl_var_int;
template <>
inline constexpr int otl_narrow_integer_var<short> = otl_var_short;
template <>
inline constexpr int otl_narrow_integer_var<unsigned> = otl_var_unsigned_int;
template <>
inline constexpr int otl_narrow_integer_var<long> = otl_var_long_int;
template <>
inline constexpr int otl_narrow_integer_var<unsigned long> = otl_var_bigint;

template <class T>
concept otl_narrow_integer = (otl_narrow_integer_var<T> >= 0);

template <otl_stream_type S, otl_narrow_integer T>
S& operator>>(S& s, T& v)
{
    long long x = static_cast<long long>(v);
    s.read_integer(x, otl_narrow_integer_var<T>);
    v = static_cast<T>(x);
    return s;
}
template <otl_stream_type S>
S& operator>>(S& s, long long& v)
{
    s.read_integer(v, otl_var_bigint);
    return s;
}
template <otl_stream_type S>
S& operator>>(S& s, double& v)
{
    s.read_floating(v);
    return s;
}
template <otl_stream_type S>
S& operator>>(S& s, float& v)
{
    double x = v;
    s.read_floating(x);
    v = static_cast<float>(x);
    return s;
}
template <otl_stream_type S>
S& operator>>(S& s, otl_datetime& v)
{
    s.read_datetime(v);
    return s;
}
template <otl_stream_type S>
S& operator>>(S& s, otl_long_string& v)
{
    s.read_long_string(v);
    return s;
}
template <otl_stream_type S>
S& operator>>(S& s, otl_lob_stream& v)
{
    s.read_lob(v);
    return s;
}
template <otl_stream_type S, class T>
S& operator>>(S& s, otl_value<T>& v)
{
    s >> v.v;
    v.ind = s.is_null() != 0;
    return s;
}
