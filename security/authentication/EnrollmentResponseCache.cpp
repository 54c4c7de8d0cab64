#include "security/authentication/EnrollmentResponseCache.h"

#include <map>

#include "security/authentication/EnrollmentMessageAccessors.h"

namespace Brix::Authentication::Server
{

namespace Proto = Brix::Common::Services::Authentication;

namespace
{

// Authenticator values by type; the first authenticator of a type counts.
std::map<int, std::string> AuthenticatorsByType(const Proto::Credential& credential)
{
    std::map<int, std::string> byType;
    for (const auto& authenticator : credential.authenticators())
    {
        byType.emplace(authenticator.type(), authenticator.value());
    }
    return byType;
}

// A kept failure is repeated until the agent comes back with the ticket or the
// new device it names; any other failure is never repeated.
bool RepeatsFailure(const Proto::RPCEnrollmentFailureResponse& kept,
                    const Proto::RPCEnrollmentRequest& request)
{
    std::string keptUuid;
    std::string requestUuid;
    if (GetFailureCloningValidationUuid(kept, keptUuid))
    {
        return !(GetRequestCloningValidationUuid(request, requestUuid) && requestUuid == keptUuid);
    }
    if (GetFailureNewDeviceUuid(kept, keptUuid))
    {
        return !(GetRequestNewDeviceUuid(request, requestUuid) && requestUuid == keptUuid);
    }
    return false;
}

// A kept success is repeated while the agent does not show the credential it
// was given; once it does, it has taken the answer and the request is new.
bool RepeatsSuccess(const Proto::RPCEnrollmentResponse& kept, const Proto::RPCEnrollmentRequest& request)
{
    const auto given = AuthenticatorsByType(kept.success_response().enrollment_result().credential());
    const auto shown = AuthenticatorsByType(request.request().credential());
    for (const auto& [type, value] : given)
    {
        const auto found = shown.find(type);
        if (found == shown.end() || found->second != value)
        {
            return true;
        }
    }
    return false;
}

}  // namespace

CEnrollmentResponseCache::CEnrollmentResponseCache(std::size_t sizeLimit, unsigned expirySeconds)
    : CEnrollmentResponseCache(sizeLimit, std::chrono::seconds(expirySeconds))
{
}

CEnrollmentResponseCache::CEnrollmentResponseCache(std::size_t sizeLimit, std::chrono::milliseconds expiry)
    : m_cache(std::make_shared<Cache>(sizeLimit, static_cast<Poco::Timestamp::TimeDiff>(expiry.count())))
{
}

void CEnrollmentResponseCache::Add(const std::string& enrollmentId,
                                   const Proto::RPCEnrollmentResponse& response)
{
    m_cache->add(enrollmentId, response);
}

void CEnrollmentResponseCache::Remove(const std::string& enrollmentId)
{
    m_cache->remove(enrollmentId);
}

bool CEnrollmentResponseCache::Get(const Proto::RPCEnrollmentRequest& request,
                                   Proto::RPCEnrollmentResponse& response)
{
    const std::string& enrollmentId = request.enrollment_id();
    // The cache hands out a shared, never changed value: reading it after the
    // cache's lock is released is safe.
    const auto kept = m_cache->get(enrollmentId);
    if (kept.isNull())
    {
        return false;
    }
    response = *kept;

    const bool repeat = kept->has_failure_response() ? RepeatsFailure(kept->failure_response(), request)
                                                     : RepeatsSuccess(*kept, request);
    if (!repeat)
    {
        Remove(enrollmentId);
    }
    return repeat;
}

}  // namespace Brix::Authentication::Server
