// The certificate verifications of the verification thread: peer chains (certificated users) and HTTPS hosts.
#include "messages/catalogue/Security.h"
#include "security/NotImplemented.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Module::IAuditLog;

std::shared_ptr<Msg::CVerifyUserResponse> CServerSecurityModule::VerifyCertificatedUser(
    const std::shared_ptr<Msg::CVerifyUserRequest>&)
{
    ThrowNotImplemented("VerifyCertificatedUser");
}

std::shared_ptr<Msg::CVerifyHttpsCertificateResponse> CServerSecurityModule::VerifyHttpsCertificate(
    const std::shared_ptr<Msg::CVerifyHttpsCertificateRequest>&)
{
    ThrowNotImplemented("VerifyHttpsCertificate");
}
}  // namespace Brix::Security::Server
