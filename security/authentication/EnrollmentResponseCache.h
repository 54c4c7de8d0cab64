#pragma once
// The enrolment answers kept by enrolment identifier: size-limited, least
// recently used entries dropped first, an entry forgotten once it has been
// neither added nor read for the expiry time.
#include <Poco/AccessExpireLRUCache.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "Services/Authentication/rpc_enrollment.pb.h"
#include "security/authentication/interfaces/IEnrollmentResponseCache.h"

namespace Brix::Authentication::Server
{

class CEnrollmentResponseCache : public IEnrollmentResponseCache
{
public:
    /// The module keeps 10000 answers for an idle hour.
    static constexpr std::size_t kDefaultSize = 10000;
    static constexpr unsigned kDefaultExpirySeconds = 3600;

    CEnrollmentResponseCache(std::size_t sizeLimit, unsigned expirySeconds);
    /// The same with the expiry in milliseconds (at least 25), so that tests
    /// need not wait an hour.
    CEnrollmentResponseCache(std::size_t sizeLimit, std::chrono::milliseconds expiry);

    void Add(const std::string& enrollmentId,
             const Brix::Common::Services::Authentication::RPCEnrollmentResponse& response) override;
    void Remove(const std::string& enrollmentId) override;
    bool Get(const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request,
             Brix::Common::Services::Authentication::RPCEnrollmentResponse& response) override;

private:
    using Cache = Poco::AccessExpireLRUCache<std::string,
                                             Brix::Common::Services::Authentication::RPCEnrollmentResponse>;
    std::shared_ptr<Cache> m_cache;
};

}  // namespace Brix::Authentication::Server
