#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One row of the access list: an object a console user may at least read,
/// the static group it is placed in and the user's three rights on it. The
/// fields follow the columns of "tbl_objects_acl" in their order; the user is
/// written from `userUuidText`, the key under which the in-memory access list
/// keeps the row. Two rows are equal when every field is.
struct CObjectAcl
{
    std::int32_t objectId = 0;
    boost::uuids::uuid objectUuid{};
    std::int32_t objectType = 0;
    std::int32_t groupId = 0;
    boost::uuids::uuid groupUuid{};
    std::int32_t hierarchyStart = 0;
    std::int32_t hierarchyEnd = 0;
    /// The same user as `userUuidText`, as 16 bytes.
    boost::uuids::uuid userUuid{};
    /// The user's lower-case uuid text.
    std::string userUuidText;
    bool read = false;
    bool use = false;
    bool write = false;

    bool operator==(const CObjectAcl&) const = default;
};

/// The placement of one object in a static group, as the placement table
/// holds it. A subtype or group id that the table leaves empty reads as -1.
struct CObjectPlacement
{
    std::int32_t objectId = 0;
    boost::uuids::uuid objectUuid{};
    std::int32_t objectType = 0;
    std::int32_t objectSubtype = 0;
    std::int32_t groupId = 0;
    boost::uuids::uuid groupUuid{};
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
