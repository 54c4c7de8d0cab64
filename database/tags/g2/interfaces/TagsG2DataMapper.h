#pragma once

#include <vector>

#include "database/mappers/types/Mapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{
struct TagsG2DataRow;
}

namespace Brix::Common::Database
{

/// The table of the second-generation tag store: one row per tag name and
/// object type with the bitmap of the ids that carry the tag. Each call runs
/// in transactions of its own with the database layer's retries; the mapper
/// keeps no state between calls.
class ITagsG2DataMapper : public IMapper
{
public:
    using Row = Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::TagsG2DataRow;

    /// Deletes the stored rows of the given row uuids, then inserts the given
    /// rows that carry data, in one committed transaction.
    virtual void Write(const std::vector<Row>& rows) = 0;
    /// Appends one record per stored row; every record carries data.
    virtual void Read(std::vector<Row>& out) = 0;
};

}  // namespace Brix::Common::Database
