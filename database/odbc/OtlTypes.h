#pragma once

// Value types of the server's thin ODBC layer: variable type codes, the
// exception that carries a driver's diagnostic, the date-time record, the
// NULL marker, long strings and the nullable wrapper. The names follow the
// notation that every statement text and data mapper of the server uses.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

/// Variable type codes of bind variables and result columns.
enum otl_var_type : int
{
    otl_var_none = 0,
    otl_var_char = 1,
    otl_var_double = 2,
    otl_var_float = 3,
    otl_var_int = 4,
    otl_var_unsigned_int = 5,
    otl_var_short = 6,
    otl_var_long_int = 7,
    otl_var_timestamp = 8,
    otl_var_varchar_long = 9,
    otl_var_raw_long = 10,
    otl_var_clob = 11,
    otl_var_blob = 12,
    otl_var_bigint = 20,
    otl_var_raw = 23,
};

/// Error codes of the layer's own checks (driver errors carry the driver's
/// native code instead).
enum otl_error_code : int
{
    otl_error_incompatible_types = 32000,
    otl_error_row_not_full = 32001,
    otl_error_not_all_inputs = 32002,
    otl_error_string_too_large = 32005,
    otl_error_long_string_too_large = 32006,
    otl_error_lob_not_open_for_writing = 32010,
    otl_error_lob_not_open_for_reading = 32011,
    otl_error_invalid_bind_declaration = 32013,
    otl_error_unsupported_type = 32015,
    otl_error_invalid_buffer_size = 32017,
    otl_error_long_unicode_string = 32026,
    otl_error_already_connected = 32031,
    otl_error_not_connected = 32032,
    otl_error_stream_not_open = 32033,
};

/// A database or layer error: the message text, the SQL state (five
/// characters, empty for the layer's own checks), the native error code and,
/// when known, the statement text. Connection strings never appear in it.
class otl_exception : public std::exception
{
public:
    otl_exception(std::string message, int nativeCode, std::string state = {}, std::string statement = {});

    const char* what() const noexcept override { return msg.c_str(); }

    std::string msg;
    std::string sqlstate;
    int code = 0;
    std::string stm_text;
    std::string var_info;
};
using otl_tmpl_exception = otl_exception;

/// Date and time as the database holds it; `fraction` is in units of
/// 10^-frac_precision seconds (frac_precision 0: no fraction).
struct otl_datetime
{
    otl_datetime() = default;
    otl_datetime(int y, int mo, int d, int h, int mi, int s, unsigned long f = 0, int precision = 0)
        : year(y), month(mo), day(d), hour(h), minute(mi), second(s), fraction(f), frac_precision(precision)
    {
    }
    bool operator==(const otl_datetime&) const = default;

    int year = 1900;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    unsigned long fraction = 0;
    int frac_precision = 0;
};

/// Written into a stream, binds NULL to the next input variable.
struct otl_null
{
};

/// A byte buffer with a used length; either owns its storage or writes into
/// the caller's.
class otl_long_string
{
public:
    explicit otl_long_string(int bufferSize = 32760, int inputLength = 0);
    otl_long_string(void* externalBuffer, int bufferSize, int inputLength = 0);
    otl_long_string(const otl_long_string&) = delete;
    otl_long_string& operator=(const otl_long_string&) = delete;

    unsigned char* v = nullptr;
    int len() const { return length; }
    void set_len(int newLength) { length = newLength; }
    int get_buf_size() const { return buf_size; }
    unsigned char& operator[](int i) { return v[i]; }

    int length = 0;
    int buf_size = 0;

private:
    std::vector<unsigned char> m_own;
};

/// Describes one bind variable or result column.
struct otl_var_desc
{
    int ftype = otl_var_none;  ///< variable type code
    int elem_size = 0;         ///< bytes of one element (characters for char[N]: N)
    int array_size = 1;        ///< rows the variable holds
    int pos = 0;               ///< 1-based position
    int param_type = 0;        ///< 0 input, 1 output, 2 input/output
    std::string name;
};

/// A value that may be NULL.
template <class T>
struct otl_value
{
    otl_value() = default;
    otl_value(const T& value) : v(value), ind(false) {}
    otl_value(const otl_null&) : ind(true) {}
    bool is_null() const { return ind; }
    void set_null() { ind = true; }
    void set_non_null() { ind = false; }
    otl_value& operator=(const T& value)
    {
        v = value;
        ind = false;
        return *this;
    }

    T v{};
    bool ind = true;
};
