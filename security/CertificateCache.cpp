#include "security/CertificateCache.h"

namespace Brix::Security::Server
{

void CCertificateCache::Clear()
{
    std::lock_guard lock(m_mutex);
}

}  // namespace Brix::Security::Server
