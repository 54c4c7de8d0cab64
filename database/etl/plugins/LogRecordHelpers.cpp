/*
 * Builds the two parts of a log record that the server makes itself. They are created here so that
 * the header needs only forward declarations of the container and metadata types.
 */
#include "database/etl/plugins/LogRecordHelpers.h"

#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

std::shared_ptr<Brix::Common::Logs::CSymbolContainer> MakeSymbolContainer()
{
    return std::make_shared<Brix::Common::Logs::CSymbolContainer>();
}

std::shared_ptr<Brix::Common::Logs::CMetadata> MakeLogMetadata(std::int32_t logType)
{
    return std::make_shared<Brix::Common::Logs::CMetadata>(logType, -1, -1);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
