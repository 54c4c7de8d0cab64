#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Brix::Common::Logs
{
class IMetadata;
class ISymbolContainer;
}  // namespace Brix::Common::Logs

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// The object ids of a log's uuid symbols by column name ("TaskId_id"),
/// empty where the log has no value for the symbol.
using IdLookups = std::map<std::string, std::optional<std::int32_t>>;

/// One log during an ETL run: what it says, where it came from and the
/// change sequence number that the run gives it (0 until then).
struct CETLInternalLogItem
{
    /// Takes the lookups over, leaving the caller's map empty.
    CETLInternalLogItem(std::shared_ptr<Brix::Common::Logs::IMetadata> logMetadata,
                        std::shared_ptr<Brix::Common::Logs::ISymbolContainer> logData, IdLookups&& lookups,
                        std::int32_t source)
        : metadata(std::move(logMetadata)),
          data(std::move(logData)),
          idLookups(std::move(lookups)),
          sourceId(source)
    {
        lookups.clear();
    }

    std::shared_ptr<Brix::Common::Logs::IMetadata> metadata;
    std::shared_ptr<Brix::Common::Logs::ISymbolContainer> data;
    IdLookups idLookups;
    std::int32_t sourceId = 0;
    std::int64_t csn = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
