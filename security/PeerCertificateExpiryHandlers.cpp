// The expiry check of the server's own peer certificate and its authorities.
#include "kernel/interfaces/InstallConfiguration.h"
#include "messages/catalogue/Security.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace Msg = Brix::Common::Message::Security;

void CServerSecurityModule::CheckPeerCertificateExpiration(
    const std::shared_ptr<Msg::CCheckPeerCertificateExpiration>& message)
{
    m_peerCertificateCheck.Run(message->GetDays(), *m_serverConfiguration, *m_authorityManager,
                               *m_certificateStore, GetInstallConfiguration()->GetProductInstanceID());
}

}  // namespace Brix::Security::Server
