// The start-time export of a ready agent certificate.
#include "messages/catalogue/Security.h"
#include "security/NotImplemented.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Module::IAuditLog;

void CServerSecurityModule::ExportServerAssistedCertificate(
    const std::shared_ptr<Msg::CExportServerAssistedCertificate>&)
{
    ThrowNotImplemented("ExportServerAssistedCertificate");
}
}  // namespace Brix::Security::Server
