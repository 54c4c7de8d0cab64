#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

class CETLInvoker;

/// Resolution of static-object uuids to their object ids.
class CMicroservicesETLInvoker
{
public:
    /// Uuid text -> object id; the caller sets every value to -1 first.
    using UuidToIdMap = std::unordered_map<std::string, std::int32_t>;

    /// Resolves every key of the map in one transaction on the invoker's
    /// pool: a found uuid is stored under its canonical lower-case text, a
    /// key not found keeps its value.
    static void GetObjectIdsFromUuids(const CETLInvoker& invoker, UuidToIdMap& ids);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
