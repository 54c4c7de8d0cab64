#pragma once

#include <cstdint>
#include <memory>

namespace Brix::Common::Logs
{
class CSymbolContainer;
class CMetadata;
}  // namespace Brix::Common::Logs

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// A new, empty symbol container for a log record that the server makes.
std::shared_ptr<Brix::Common::Logs::CSymbolContainer> MakeSymbolContainer();

/// New metadata of the log type, with key-frame and sequence number -1.
std::shared_ptr<Brix::Common::Logs::CMetadata> MakeLogMetadata(std::int32_t logType);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
