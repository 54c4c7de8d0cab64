/*
 * Keeps one usage record per connection and hands it out as a shared pointer, so a holder of the
 * record sees later changes of time and count.
 */
#include "database/connection/ConnectionResource.h"

namespace Brix::Database::Common
{

CConnectionResource::CConnectionResource() : m_evictionInfo(std::make_shared<EvictionInfo>())
{
    // A connection that was never handed out counts as last used at its creation.
    m_evictionInfo->lastUsed =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

void CConnectionResource::UpdateEvictionInfo()
{
    m_evictionInfo->lastUsed =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    ++m_evictionInfo->useCount;
}

std::shared_ptr<EvictionInfo> CConnectionResource::GetEvictionInfo()
{
    return m_evictionInfo;
}

}  // namespace Brix::Database::Common
