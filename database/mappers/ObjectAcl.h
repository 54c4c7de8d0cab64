#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One row of the access list: an object a console user may at least read,
/// the static group it is placed in and the user's three rights on it.
struct CObjectAcl
{
    std::int32_t objectId = 0;
    boost::uuids::uuid objectUuid{};
    std::int32_t objectType = 0;
    std::int32_t groupId = 0;
    boost::uuids::uuid groupUuid{};
    std::int32_t hierarchyStart = 0;
    std::int32_t hierarchyEnd = 0;
    boost::uuids::uuid userUuid{};
    /// The user's uuid text, the key the in-memory access list keeps.
    std::string userUuidText;
    bool read = false;
    bool use = false;
    bool write = false;
};

/// The placement of one object in a static group, as the placement table
/// holds it.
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
