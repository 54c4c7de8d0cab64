#pragma once

#include <cstdint>
#include <string>

#include "database/dbquery/DataType.h"

namespace Brix::Common::Reports
{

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

    /// The text form: "NULL"; decimal integers; "0"/"1"; a double with 17
    /// significant digits ("nan", "-nan", "inf", "-inf" for special values);
    /// the characters of a text or the bytes of a byte string; a timestamp in
    /// the extended ISO form, with six digits of microseconds only when it has
    /// a fraction of a second. Any other kind throws "CValue::ToString()".
    std::string ToString() const;
};

}  // namespace Brix::Common::Reports
