#pragma once

// The registry of log data upgrade steps that the database set-up hands
// every setupper.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/logs/SymbolContainer.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// One row upgrade step: applied to the rows of a log type in place.
using LogUpgradeRowFunction = std::function<void(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool, std::int32_t databaseType,
    std::int32_t logType, std::vector<std::shared_ptr<Brix::Common::Logs::ISymbolContainer>>& rows)>;

/// The registry of log-upgrade row functions that the builder hands every
/// setupper; empty at construction.
class CLogUpgradeFuncs
{
public:
    std::map<std::int32_t, LogUpgradeRowFunction> functions;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
