#pragma once

#include <memory>
#include <vector>

#include "database/etl/plugins/ETLPlugin.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// An ordered list of plug-ins that fires each event on every plug-in in
/// turn. A plug-in that throws a standard exception is logged and skipped;
/// the fire operation then returns false. Any other exception leaves at once,
/// and so does a deadlock raised inside the plan's transaction: the server has
/// already rolled that transaction back, so the attempt must be repeated
/// rather than committed.
class ETLPluginsSet
{
public:
    using LogType = ETLPlugin::LogType;
    using Items = ETLPlugin::Items;

    explicit ETLPluginsSet(std::shared_ptr<spdlog::logger> logger);

    void Add(std::shared_ptr<ETLPlugin> plugin);
    /// Appends every plug-in of the other set, in its order.
    void Append(const ETLPluginsSet& other);
    const std::vector<std::shared_ptr<ETLPlugin>>& GetPlugins() const { return plugins; }

    bool OnTransactionStarted(ETLPlugin::ITransactionCallbacks& callbacks, Items& items, LogType logType);
    bool OnTransactionBeforeCommit(ETLPlugin::ITransactionCallbacks& callbacks, const LogSequenceRange& range,
                                   Items& items, LogType logType);
    bool OnProcessETLDataOne(bool& skipPlan, ETLPlugin::IProcessCallbacks& callbacks, Items& items,
                             LogType logType);
    bool OnFinishedProcessETLDataOne(ETLPlugin::IProcessCallbacks& callbacks, Items& items, LogType logType);
    bool OnBeginETLLoop(ETLPlugin::IProcessCallbacks& callbacks);
    bool OnFinishedETLLoop(ETLPlugin::IProcessCallbacks& callbacks);

private:
    template <typename Event>
    bool Fire(const char* eventName, const Event& event,
              const ETLPlugin::ITransactionCallbacks* transaction = nullptr);

    std::shared_ptr<spdlog::logger> logger;
    std::vector<std::shared_ptr<ETLPlugin>> plugins;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
