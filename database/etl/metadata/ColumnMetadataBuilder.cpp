/*
 * Turns a value type and its storage options into one column description and appends it to the
 * list that the caller takes over.
 */
#include "database/etl/metadata/ColumnMetadataBuilder.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CColumnMetadataBuilder::CreateMetadata(DataType type, const std::string& name, bool dictionary,
                                            bool orderPreserving, std::int32_t length)
{
    const auto code = static_cast<std::int32_t>(type);
    std::int32_t columnType = code;
    switch (type)
    {
        case DataType::Int16Type:
        case DataType::Int32Type:
        case DataType::Int64Type:
        case DataType::StringType:
        case DataType::UuidType:
        case DataType::DateTimeType:
            // Each storage form is a fixed distance from the code of the value type: a code of 3
            // would give 3 plain, 11 with a dictionary and 17 order-preserving. The cast to
            // ColumnType relies on both enumerations keeping these distances.
            columnType = orderPreserving ? 14 + code : dictionary ? 8 + code : code;
            break;
        case DataType::DoubleType:
            if (orderPreserving)
                throw std::runtime_error("OrderPreserving dictionary is not supported for 'double'");
            if (dictionary)
                throw std::runtime_error("Dictionary compression is not supported for 'double'");
            break;
        case DataType::BlobType:
            // Both options are ignored for a blob, which keeps its plain code. The flag stays set
            // even after the list has been taken.
            m_hasBlob = true;
            break;
        default:
            throw std::runtime_error("CColumnMetadataBuilder::CreateMetadata(): unknown data type: ID[" +
                                     std::to_string(code) + "]");
    }
    m_metadata.push_back({name, static_cast<ColumnType>(columnType),
                          type == DataType::StringType ? length : 512, ColumnMetadataType::Plain,
                          kColumnOptions});
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
