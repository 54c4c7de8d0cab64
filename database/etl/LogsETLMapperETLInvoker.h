#pragma once

#include <memory>

#include "database/etl/interfaces/ETLMappers.h"
#include "database/etl/invoker/ETLInvoker.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CLogsETLMapper;

/// The invoker that the logs ETL mapper makes for one use (the batch start,
/// one log type's plan run, the batch end): the base built from the mapper's
/// members, the mapper's plug-ins followed by plug-ins of its own, and the
/// server's identity answered from the mapper once resolved.
class CLogsETLMapperETLInvoker : public ETLUtils::CETLInvoker
{
public:
    /// `mapper` outlives the invoker.
    CLogsETLMapperETLInvoker(CLogsETLMapper& mapper,
                             const std::shared_ptr<Brix::Common::Kernel::ITranslator>& translator,
                             const Brix::Common::Database::ETLProcessOptions& options);
    ~CLogsETLMapperETLInvoker() override;

    /// The server's object id and uuid text, resolved once per mapper; throws
    /// "CLogsETLMapperETLInvoker::GetServerUuid: Can not read server id." when
    /// the static objects do not hold the server's uuid.
    void GetServerUuid(ETLUtils::ServerIdentity& identity) override;

private:
    CLogsETLMapper& mapper;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
