#include "database/hierarchy/Computer.h"

#include <utility>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CComputer::CComputer(std::int32_t computerId, std::string uuid, std::int32_t muted,
                     std::int32_t parentGroupId, std::int64_t versionGuard)
    : m_uuid(std::move(uuid)), m_muted(muted), m_parentGroupId(parentGroupId), m_versionGuard(versionGuard)
{
    SetObjectId(computerId);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
