// The start-time export of a ready agent certificate.
#include <spdlog/spdlog.h>

#include "messages/catalogue/Security.h"
#include "security/SecurityLog.h"
#include "security/ServerAssistedCertExporter.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace Msg = Brix::Common::Message::Security;

void CServerSecurityModule::ExportServerAssistedCertificate(
    const std::shared_ptr<Msg::CExportServerAssistedCertificate>& message)
{
    // Set before the export runs: a failed export is not tried again.
    if (m_serverAssistedExported.exchange(true))
    {
        SecurityLog()->debug("Server assisted certificate export already executed, skipping");
        return;
    }
    const std::string directory = message->GetPath();
    SecurityLog()->debug("Exporting server assisted certificate to path {}", directory);
    m_exporter->StartExportSACertificate(directory);
}

}  // namespace Brix::Security::Server
