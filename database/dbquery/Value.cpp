#include "database/dbquery/Value.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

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
            return std::to_string(payload.integer);
        case DataType::BOOL:
            return payload.boolean ? "1" : "0";
        case DataType::DOUBLE:
        {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.17g", payload.floating);
            return buffer;
        }
        case DataType::VARCHAR:
            return std::string(payload.text, static_cast<std::size_t>(length));
        case DataType::BINARY:
            return std::string(reinterpret_cast<const char*>(payload.bytes),
                               static_cast<std::size_t>(length));
        case DataType::TIMESTAMP:
        {
            const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
            return boost::posix_time::to_iso_extended_string(
                epoch + boost::posix_time::milliseconds(payload.milliseconds));
        }
        default:
            throw std::runtime_error("CValue::ToString()");
    }
}

}  // namespace Brix::Common::Reports
