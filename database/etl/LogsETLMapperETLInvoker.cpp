/*
 * Builds one ETL invoker from the mapper's own members and answers requests for the server's
 * identity. The first request looks the id up through the static uuid lookup and stores it in the
 * mapper, so later invokers of that mapper find it there.
 */
#include "database/etl/LogsETLMapperETLInvoker.h"

#include <stdexcept>

#include "database/etl/LogsETLMapper.h"
#include "database/etl/invoker/MicroservicesETLInvoker.h"
#include "database/etl/plugins/ETLInvokerComputerConnectedPlugin.h"
#include "database/etl/plugins/IvrelToOrvathResolvedLogsPlugin.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CLogsETLMapperETLInvoker::CLogsETLMapperETLInvoker(
    CLogsETLMapper& owner, const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
    const Brix::Common::Database::ETLProcessOptions& options)
    : CETLInvoker(owner.connectionPool, static_cast<DatabaseType>(owner.databaseType), translator,
                  owner.imprintManager, owner.featureToggling, options.recoveringFromBackup,
                  owner.tableChangesStatus),
      mapper(owner)
{
    // The mapper's plug-ins are shared by every invoker; these two see only
    // this invoker's events.
    GetPluginsSet().Append(mapper.plugins);
    GetPluginsSet().Add(std::make_shared<ETLUtils::CIvrelToOrvathResolvedLogsPlugin>());
    GetPluginsSet().Add(std::make_shared<ETLUtils::CETLInvokerComputerConnectedPlugin>());
}

CLogsETLMapperETLInvoker::~CLogsETLMapperETLInvoker() = default;

void CLogsETLMapperETLInvoker::GetServerUuid(ETLUtils::ServerIdentity& identity)
{
    // The flag decides whether to look up, so no id value has to stand for "not yet known".
    if (!mapper.serverIdKnown)
    {
        // The lookup fills the map in place; an entry still at -1 afterwards means that no id was
        // found.
        ETLUtils::CMicroservicesETLInvoker::UuidToIdMap ids{{mapper.serverUuid, -1}};
        ETLUtils::CMicroservicesETLInvoker::GetObjectIdsFromUuids(*this, ids);
        const auto id = ids.at(mapper.serverUuid);
        if (id == -1)
            throw std::runtime_error("CLogsETLMapperETLInvoker::GetServerUuid: Can not read server id.");
        // Reached only with a found id. After a throw the flag stays false, and the next call
        // looks the id up again.
        mapper.serverId = id;
        mapper.serverIdKnown = true;
    }
    identity.id = mapper.serverId;
    identity.uuid = mapper.serverUuid;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
