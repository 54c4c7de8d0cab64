/*
 * Builds, converts and prints report values whose kind number tells which payload member may be
 * read. The factories set the kind together with its member, and the numeric conversions and
 * ToString look at the kind before they read. Narrowing conversions share ToIntegerKind, which
 * checks first the kind and then the range. Texts and bytes are borrowed from the caller, except
 * that FromText and FromUuidBytes copy them into a pool whose memory must then outlive the value.
 */
#include "database/dbquery/Value.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <locale>
#include <ostream>
#include <stdexcept>

#include <fmt/format.h>

#include "database/dbquery/ValuePool.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace Brix::Common::Reports
{

using Brix::Database::Common::DBQuery::DataType;

CValue CValue::Null()
{
    CValue value;
    value.kind = static_cast<std::int32_t>(DataType::NULL_);
    return value;
}

// The kind must be an integer kind and the number must fit it; neither is checked here.
CValue CValue::Int(DataType kind, std::int64_t integer)
{
    CValue value;
    value.kind = static_cast<std::int32_t>(kind);
    value.payload.integer = integer;
    return value;
}

CValue CValue::Bool(bool boolean)
{
    CValue value;
    value.kind = static_cast<std::int32_t>(DataType::BOOL);
    value.payload.boolean = boolean;
    return value;
}

CValue CValue::Double(double floating)
{
    CValue value;
    value.kind = static_cast<std::int32_t>(DataType::DOUBLE);
    value.payload.floating = floating;
    return value;
}

CValue CValue::Varchar(const char* text, std::int64_t length)
{
    CValue value;
    value.kind = static_cast<std::int32_t>(DataType::VARCHAR);
    value.length = length;
    value.payload.text = text;
    return value;
}

CValue CValue::Varchar(const char* text)
{
    // Needs a non-null, zero-terminated text and stops at the first NUL; a text with embedded NULs
    // needs the form that takes a length.
    return Varchar(text, std::strlen(text));
}

CValue CValue::Binary(const void* bytes, std::int64_t length)
{
    CValue value;
    value.kind = static_cast<std::int32_t>(DataType::BINARY);
    value.length = length;
    value.payload.bytes = static_cast<const unsigned char*>(bytes);
    return value;
}

CValue CValue::Timestamp(std::int64_t millisecondsSinceEpoch)
{
    CValue value;
    value.kind = static_cast<std::int32_t>(DataType::TIMESTAMP);
    value.payload.milliseconds = millisecondsSinceEpoch;
    return value;
}

namespace
{

bool IsInteger(std::int32_t kind)
{
    // Relies on the integer kinds having consecutive numbers from INT8 to INT64.
    return kind >= static_cast<std::int32_t>(DataType::INT8) &&
           kind <= static_cast<std::int32_t>(DataType::INT64);
}

bool IsBool(std::int32_t kind)
{
    return kind == static_cast<std::int32_t>(DataType::BOOL);
}

[[noreturn]] void ThrowOutOfRange(std::int32_t from, DataType to, std::int64_t value)
{
    throw std::runtime_error(
        fmt::format("Conversion from type {} to type {}. CValue {} is out of range",
                    Brix::Database::Common::DBQuery::DataTypeToString(from),
                    Brix::Database::Common::DBQuery::DataTypeToString(static_cast<std::int32_t>(to)), value));
}

// The integer of an integer or BOOL value, read at its kind's own width.
std::int64_t NarrowSource(const CValue& value)
{
    switch (static_cast<DataType>(value.kind))
    {
        case DataType::INT8:
            return static_cast<std::int8_t>(value.payload.integer);
        case DataType::INT16:
            return static_cast<std::int16_t>(value.payload.integer);
        case DataType::INT32:
            return static_cast<std::int32_t>(value.payload.integer);
        case DataType::BOOL:
            // The Bool factory sets only the boolean member, so a BOOL must be read through it and
            // not through the integer.
            return value.payload.boolean ? 1 : 0;
        default:
            return value.payload.integer;
    }
}

// Converts an integer or BOOL to the target kind when it lies between low and high, both included.
// An INT32 of 40000 asked for as INT16 exceeds 32767 and throws the range error, while a DOUBLE,
// text or NULL throws CTypeCastError before any payload is read.
CValue ToIntegerKind(const CValue& value, DataType to, std::int64_t low, std::int64_t high)
{
    if (!IsInteger(value.kind) && !IsBool(value.kind))
        throw CValue::CTypeCastError(value.kind, static_cast<std::int32_t>(to));
    const auto integer = NarrowSource(value);
    if (integer < low || integer > high)
        ThrowOutOfRange(value.kind, to, integer);
    return CValue::Int(to, integer);
}

// Digits grouped by the global locale's numeric punctuation: groups counted
// from the right, the last size repeating, a size of zero or less ending it.
std::string GroupedDecimal(std::int64_t value)
{
    std::string digits = std::to_string(value);
    // A default-constructed locale is a copy of the current global one, so the result follows
    // later changes of the global locale.
    const std::locale global;
    if (global == std::locale::classic())
        return digits;
    const auto& punctuation = std::use_facet<std::numpunct<char>>(global);
    const std::string grouping = punctuation.grouping();
    const bool negative = value < 0;
    std::string reversed;
    size_t groupIndex = 0;
    int size = grouping.empty() ? 0 : static_cast<signed char>(grouping[0]);
    int count = 0;
    // Digits are taken from the right and the string is reversed at the end. With group sizes 3
    // and 2 and a comma, 1234567 is built as "765,43,21" and returned as "12,34,567". For a
    // negative number the loop stops before the sign at index 0.
    for (size_t i = digits.size(); i-- > (negative ? 1u : 0u);)
    {
        // The separator is written only once another digit follows a full group, so 123456 in
        // threes gives "123,456" without a leading comma.
        if (size > 0 && size != CHAR_MAX && count == size)
        {
            reversed += punctuation.thousands_sep();
            count = 0;
            if (groupIndex + 1 < grouping.size())
                size = static_cast<signed char>(grouping[++groupIndex]);
        }
        reversed += digits[i];
        ++count;
    }
    if (negative)
        reversed += '-';
    return {reversed.rbegin(), reversed.rend()};
}

}  // namespace

const char* CValue::CTypeCastError::Format(char (&buffer)[128], std::int32_t from, std::int32_t to)
{
    std::memset(buffer, 0, sizeof buffer);
    // The put area ends one byte before the buffer does, so the last zero from memset survives as
    // terminator even if the text is cut off.
    CFixedSizeOutStreamBuffer<char> streamBuffer(buffer, buffer + sizeof buffer - 1);
    std::ostream stream(&streamBuffer);
    stream << "Cannot convert type " << Brix::Database::Common::DBQuery::DataTypeToString(from) << " to type "
           << Brix::Database::Common::DBQuery::DataTypeToString(to);
    return buffer;
}

CValue::CTypeCastError::CTypeCastError(std::int32_t from, std::int32_t to)
    : std::runtime_error(Format(m_message, from, to))
{
}

CValue CValue::FromText(const std::string& text, CValuePool& pool)
{
    // The extra byte holds the terminator and is not counted in the value's length; an empty text
    // still takes one byte from the pool.
    char* copy = pool.Allocate(text.size() + 1);
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    return Varchar(copy, static_cast<std::int64_t>(text.size()));
}

CValue CValue::FromUuidBytes(const std::string& bytes, CValuePool& pool)
{
    // Checked before the pool is touched, so a wrong size allocates nothing.
    if (bytes.size() != 16)
        throw std::runtime_error("Invalid UUID size");
    char* copy = pool.Allocate(16);
    std::memcpy(copy, bytes.data(), 16);
    return Binary(copy, 16);
}

double CValue::ToDouble() const
{
    if (IsInteger(kind))
        return static_cast<double>(payload.integer);
    if (IsBool(kind))
        return payload.boolean ? 1.0 : 0.0;
    if (kind == static_cast<std::int32_t>(DataType::DOUBLE))
        return payload.floating;
    throw CTypeCastError(kind, static_cast<std::int32_t>(DataType::DOUBLE));
}

CValue CValue::ToInt64() const
{
    // Integer kinds pass their payload on directly. What remains goes through ToIntegerKind, where
    // BOOL gives 0 or 1 and other kinds throw; the full 64-bit range means the range check cannot
    // fail.
    if (IsInteger(kind))
        return Int(DataType::INT64, payload.integer);
    return ToIntegerKind(*this, DataType::INT64, INT64_MIN, INT64_MAX);
}

CValue CValue::ToInt32() const
{
    return ToIntegerKind(*this, DataType::INT32, INT32_MIN, INT32_MAX);
}

CValue CValue::ToInt16() const
{
    return ToIntegerKind(*this, DataType::INT16, INT16_MIN, INT16_MAX);
}

CValue CValue::ToBool() const
{
    if (IsBool(kind))
        return *this;
    // ToIntegerKind stores its result in the integer member even for BOOL, so the number is taken
    // from there and a proper BOOL is built from it. An integer of 2 throws the range error.
    const auto integer = ToIntegerKind(*this, DataType::BOOL, 0, 1).payload.integer;
    return Bool(integer == 1);
}

boost::posix_time::ptime CValue::ToPointInTime() const
{
    const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    // The kind is not checked, so callers must make sure of it first, as ToString does. 1500
    // milliseconds give 00:00:01.5 on 1970-01-01, and negative counts give times before that day.
    return epoch + boost::posix_time::milliseconds(payload.milliseconds);
}

void CValue::SetZero()
{
    switch (kind)
    {
        case 2:
        case 3:
        case 4:
        case 5:
        // A timestamp shares the integer branch, so its zero is the epoch itself.
        case 12:
            payload.integer = 0;
            return;
        case 8:
            payload.floating = 0.0;
            return;
        case 7:
            // The whole 8-byte payload is cleared first, since the boolean alone need not cover
            // it.
            payload.integer = 0;
            payload.boolean = false;
            return;
        // These kinds are accepted but left unchanged, so a caller can zero a mixed row without
        // sorting them out first.
        case 0:
        case 1:
        case 9:
        case 10:
        case 11:
        case 13:
            return;
        default:
            throw std::runtime_error("Unknown CValue DBQuery type.");
    }
}

std::string CValue::ToString() const
{
    switch (static_cast<DataType>(kind))
    {
        case DataType::NULL_:
            return "NULL";
        case DataType::INT8:
        case DataType::INT16:
        case DataType::INT32:
        case DataType::INT64:
            return GroupedDecimal(payload.integer);
        case DataType::BOOL:
            return payload.boolean ? "1" : "0";
        case DataType::DOUBLE:
        {
            char buffer[40];
            // Seventeen significant digits are enough to read back the same double, at the price
            // of forms like 0.10000000000000001 for 0.1. The longest result, with sign and
            // exponent, fits well within 40 bytes.
            std::snprintf(buffer, sizeof buffer, "%.17g", payload.floating);
            return buffer;
        }
        case DataType::VARCHAR:
            // The stored length sets the end, so embedded NULs are kept and no terminator is
            // needed.
            return std::string(payload.text, static_cast<std::size_t>(length));
        case DataType::BINARY:
            return std::string(reinterpret_cast<const char*>(payload.bytes),
                               static_cast<std::size_t>(length));
        case DataType::TIMESTAMP:
            return boost::posix_time::to_iso_extended_string(ToPointInTime());
        default:
            throw std::runtime_error("CValue::ToString()");
    }
}

}  // namespace Brix::Common::Reports
