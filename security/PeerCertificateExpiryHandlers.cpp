// The expiry check of the server's own peer certificate and its authorities.
#include "messages/catalogue/Security.h"
#include "security/SecurityLog.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace Msg = Brix::Common::Message::Security;

void CServerSecurityModule::CheckPeerCertificateExpiration(
    const std::shared_ptr<Msg::CCheckPeerCertificateExpiration>&)
{
    // Runs at start too, so it only says that it is missing.
    SecurityLog()->warn("CheckPeerCertificateExpiration: not implemented");
}
}  // namespace Brix::Security::Server
