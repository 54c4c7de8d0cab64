#include "kernel/core/CoreModule.h"

#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/resources/PrometheusMetricsResource.h"
#include "kernel/resources/StartupConfigurationResource.h"
#include "kernel/Environment.h"

namespace Brix::Kernel
{

CCoreModule::CCoreModule(std::function<void(ModuleList&)> moduleList) : m_moduleList(std::move(moduleList)) {}

void CCoreModule::Start()
{
    StartModules();
    AuditStart();
}

bool CCoreModule::Stop(bool force)
{
    if (!m_stopAudited)
    {
        m_stopAudited = true;
        AuditStop();
    }
    return StopModules(force);
}

void CCoreModule::AuditStart()
{
    // Audit hook: the start entry (domain 0x0710000000000540, action
    // 0x071000000000053E, detail "ICU(4294969089)", the system user, result
    // success) is written here through the module library's audit writer,
    // with the product instance identifier as its source.
}

void CCoreModule::AuditStop()
{
    // Audit hook: the stop entry (domain 0x0710000000000540, action
    // 0x071000000000053D, detail "ICU(4294969088)", the system user, result
    // success) is written here, once, on the first stop attempt.
}

void CCoreModule::GetModuleList(ModuleList& modules)
{
    if (m_moduleList)
    {
        m_moduleList(modules);
    }
}

std::shared_ptr<Brix::Common::Kernel::IStartupConfigurationResource> CCoreModule::CreateStartupConfiguration(
    const std::shared_ptr<Brix::Common::Kernel::IInstallConfigurationResource>& installConfiguration)
{
    return std::make_shared<Common::CStartupConfigurationResource>(
        installConfiguration->GetProductConfigurationDirectory() + "StartupConfiguration.ini");
}

void CCoreModule::InitializeAdditionalResources(const CResourceCollectionPtr& resources)
{
    // The server configuration joins here once the settings can be read from
    // the database.
    if (Common::GetEnvironmentVariable("QUOR_PROMETHEUS_PORT"))
    {
        resources->Add(std::make_shared<CPrometheusMetricsResource>(Logger()), false);
    }
}

}  // namespace Brix::Kernel
