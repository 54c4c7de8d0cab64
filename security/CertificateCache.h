#pragma once
// The security module's cache of peer certificate chains that verified
// successfully. The verification thread reads and fills it while main-thread
// handlers clear it, so every access takes its mutex.
#include <mutex>

namespace Brix::Security::Server
{

class CCertificateCache
{
public:
    /// Drops every entry.
    void Clear();

private:
    std::mutex m_mutex;
};

}  // namespace Brix::Security::Server
