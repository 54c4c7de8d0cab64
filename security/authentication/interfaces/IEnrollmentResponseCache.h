#pragma once
// The last answer sent for each enrolment identifier, so that a repeated
// enrolment request gets the same answer instead of being processed again.
#include <memory>
#include <string>

namespace Brix::Common::Services::Authentication
{
class RPCEnrollmentRequest;
class RPCEnrollmentResponse;
}  // namespace Brix::Common::Services::Authentication

namespace Brix::Authentication::Server
{

/// Safe for concurrent use by the module's message-processing threads.
class IEnrollmentResponseCache
{
public:
    virtual ~IEnrollmentResponseCache() = default;

    /// Keeps a copy of `response` under `enrollmentId` (compared byte for
    /// byte); an entry already kept for it is replaced and its lifetime starts
    /// again.
    virtual void Add(const std::string& enrollmentId,
                     const Brix::Common::Services::Authentication::RPCEnrollmentResponse& response) = 0;
    /// Forgets the entry of `enrollmentId`, if any.
    virtual void Remove(const std::string& enrollmentId) = 0;
    /// True when the answer kept for the request's `enrollment_id` is to be
    /// sent again; it has then been copied into `response`. False when there
    /// is nothing to repeat: nothing is kept, or the kept answer no longer fits
    /// the request and has been forgotten (`response` may then hold its copy).
    virtual bool Get(const Brix::Common::Services::Authentication::RPCEnrollmentRequest& request,
                     Brix::Common::Services::Authentication::RPCEnrollmentResponse& response) = 0;
};

using IEnrollmentResponseCachePtr = std::shared_ptr<IEnrollmentResponseCache>;

}  // namespace Brix::Authentication::Server
