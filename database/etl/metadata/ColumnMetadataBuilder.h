#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/etl/store/ColumnDescription.h"
#include "database/etl/store/DataType.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Describes the columns that an ETL operation reads or writes, in the
/// order of the calls: plain, unordered-dictionary or order-preserving
/// storage of each value type. The caller takes the list and the blob flag
/// over when it has described its columns.
class CColumnMetadataBuilder
{
public:
    /// Appends one column: the column type of the value type and the option
    /// (order-preserving wins over the dictionary), the length for strings
    /// and 512 for the others. Throws for the options that doubles do not
    /// support and for an unknown value type; nothing is appended then.
    void CreateMetadata(DataType type, const std::string& name, bool dictionary, bool orderPreserving,
                        std::int32_t length);

    const std::vector<ColumnMetadata>& GetMetadata() const { return m_metadata; }
    std::vector<ColumnMetadata> TakeMetadata() { return std::move(m_metadata); }
    /// Whether a blob column has been described.
    bool HasBlob() const { return m_hasBlob; }

private:
    std::vector<ColumnMetadata> m_metadata;
    bool m_hasBlob = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
