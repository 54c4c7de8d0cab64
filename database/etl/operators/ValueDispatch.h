#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/uuid/uuid.hpp>

#include "database/etl/store/Blob.h"
#include "database/etl/store/DataType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Calls visit.template operator()<T>() with the value type T of the column
/// type: short, int, long, string, uuid, ptime, double or blob; a type
/// outside 0 to 19 throws "Type does not exist".
template <class Visitor>
decltype(auto) VisitValueType(ColumnType type, Visitor&& visit)
{
    const auto number = static_cast<std::int32_t>(type);
    if (number < 0 || number > 19)
        throw std::runtime_error("Type does not exist");
    switch (getDataType(type))
    {
        case DataType::Int16Type:
            return visit.template operator()<std::int16_t>();
        case DataType::Int32Type:
            return visit.template operator()<std::int32_t>();
        case DataType::Int64Type:
            return visit.template operator()<std::int64_t>();
        case DataType::StringType:
            return visit.template operator()<std::string>();
        case DataType::UuidType:
            return visit.template operator()<boost::uuids::uuid>();
        case DataType::DateTimeType:
            return visit.template operator()<boost::posix_time::ptime>();
        case DataType::DoubleType:
            return visit.template operator()<double>();
        default:
            return visit.template operator()<brix_blob_t>();
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
