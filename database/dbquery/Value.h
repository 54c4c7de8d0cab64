#pragma once

#include <cstdint>
#include <stdexcept>
#include <streambuf>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "database/dbquery/DataType.h"

namespace Brix::Common::Reports
{

class CValuePool;

/// A stream buffer whose put area is a caller's fixed character range: writes
/// beyond its end stop the stream and never allocate.
template <typename Char>
class CFixedSizeOutStreamBuffer : public std::basic_streambuf<Char>
{
public:
    CFixedSizeOutStreamBuffer(Char* begin, Char* end) { this->setp(begin, end); }
};

/// A report value: a kind (numbered as DBQuery::DataType), a length and an
/// 8-byte payload. It is copied bit for bit and owns nothing: the characters
/// of a VARCHAR and the bytes of a BINARY belong to the value's creator and
/// must outlive every copy.
struct CValue
{
    std::int32_t kind = 0;
    std::int64_t length = 0;
    union
    {
        std::int64_t integer;
        double floating;
        bool boolean;
        const char* text;
        const unsigned char* bytes;
        std::int64_t milliseconds;  // TIMESTAMP: since 1970-01-01 00:00:00 UTC
    } payload{0};

    static CValue Null();
    static CValue Int(Brix::Database::Common::DBQuery::DataType kind, std::int64_t value);
    static CValue Bool(bool value);
    static CValue Double(double value);
    /// The characters are not copied; the length is their count.
    static CValue Varchar(const char* text, std::int64_t length);
    static CValue Varchar(const char* text);
    static CValue Varchar(const std::string& text) { return Varchar(text.data(), text.size()); }
    /// A temporary's characters would not outlive the value.
    static CValue Varchar(std::string&&) = delete;
    /// The bytes are not copied.
    static CValue Binary(const void* bytes, std::int64_t length);
    static CValue Timestamp(std::int64_t millisecondsSinceEpoch);

    /// A conversion between kinds that has no meaning. Its text, "Cannot
    /// convert type <from> to type <to>", is formatted into the exception's
    /// own buffer.
    class CTypeCastError : public std::runtime_error
    {
    public:
        CTypeCastError(std::int32_t from, std::int32_t to);

    private:
        static const char* Format(char (&buffer)[128], std::int32_t from, std::int32_t to);
        char m_message[128];
    };

    /// A VARCHAR value whose zero-terminated copy of `text` lives in `pool`.
    static CValue FromText(const std::string& text, CValuePool& pool);
    /// A UUID value (kind 13) of exactly 16 bytes copied into `pool`; any
    /// other length throws "Invalid UUID size".
    static CValue FromUuidBytes(const std::string& bytes, CValuePool& pool);
    static CValue FromMilliseconds(std::int64_t milliseconds) { return Timestamp(milliseconds); }

    /// Numeric conversions: integers and BOOL widen freely, narrowing checks
    /// the range ("Conversion from type <from> to type <to>. CValue <v> is out
    /// of range"), DOUBLE only converts to double; anything else throws
    /// CTypeCastError. The source is never changed.
    double ToDouble() const;
    CValue ToInt64() const;
    CValue ToInt32() const;
    CValue ToInt16() const;
    /// 0 and 1 of an integer or BOOL; other integers are out of range.
    CValue ToBool() const;
    /// TIMESTAMP only: 1970-01-01 00:00:00 UTC plus the milliseconds.
    boost::posix_time::ptime ToPointInTime() const;
    /// The zero of the value's kind in place; texts, identifiers, NULL and
    /// INVALID stay as they are; kind 6 and kinds above 13 throw "Unknown
    /// CValue DBQuery type.".
    void SetZero();

    /// The text form: "NULL"; decimal integers (grouped by the global
    /// locale's thousands separator unless it is the classic one); "0"/"1"; a double with 17
    /// significant digits ("nan", "-nan", "inf", "-inf" for special values);
    /// the characters of a text or the bytes of a byte string; a timestamp in
    /// the extended ISO form, with six digits of microseconds only when it has
    /// a fraction of a second. Any other kind throws "CValue::ToString()".
    std::string ToString() const;
};

}  // namespace Brix::Common::Reports
