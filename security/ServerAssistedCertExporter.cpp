#include "security/ServerAssistedCertExporter.h"

#include <stdexcept>

namespace Brix::Security::Server
{

CServerSecurityModule::CServerAssistedCertExporter::CServerAssistedCertExporter(CServerSecurityModule& module)
    : m_module(module)
{
}

void CServerSecurityModule::CServerAssistedCertExporter::Export(const std::string&)
{
    static_cast<void>(m_module);
    throw std::runtime_error("Server-assisted certificate export is not implemented");
}

}  // namespace Brix::Security::Server
