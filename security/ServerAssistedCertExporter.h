#pragma once
// Writes a ready agent certificate ("agent.pfx") and its authority
// ("ca.der") into a directory the operator names, once at start.
#include <string>

#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

class CServerSecurityModule::CServerAssistedCertExporter
{
public:
    explicit CServerAssistedCertExporter(CServerSecurityModule& module);

    /// Exports into `directory`; failures are thrown.
    void Export(const std::string& directory);

private:
    CServerSecurityModule& m_module;
};

}  // namespace Brix::Security::Server
