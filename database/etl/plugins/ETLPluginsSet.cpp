/*
 * Runs one event across a list of plug-ins. The event methods wrap their arguments in a lambda and
 * hand it to Fire, which calls it on the plug-ins in list order and gathers one success flag.
 * Items and skipPlan go along by reference, so a plug-in sees what earlier ones changed. Only the
 * two transaction events pass their callbacks on to Fire, and only with them can a deadlock leave
 * it.
 */
#include "database/etl/plugins/ETLPluginsSet.h"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "database/dialect/SqlHelpers.h"
#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

ETLPluginsSet::ETLPluginsSet(std::shared_ptr<spdlog::logger> setLogger) : logger(std::move(setLogger)) {}

void ETLPluginsSet::Add(std::shared_ptr<ETLPlugin> plugin)
{
    plugins.push_back(std::move(plugin));
}

void ETLPluginsSet::Append(const ETLPluginsSet& other)
{
    // Copies the shared pointers, not the plug-ins: a plug-in then sits in both sets with one
    // common state.
    plugins.insert(plugins.end(), other.plugins.begin(), other.plugins.end());
}

namespace
{

// True when the error is the deadlock of the transaction the callbacks are
// bound to.
bool IsDeadlockOf(const ETLPlugin::ITransactionCallbacks* transaction, const std::exception& error)
{
    const auto* database = dynamic_cast<const otl_exception*>(&error);
    // Events outside a transaction pass null and so give false here. The deadlock code depends on
    // the database type, hence the lookup through the callbacks.
    return transaction != nullptr && database != nullptr &&
           database->code == GetDeadlockedTransactionCode(transaction->GetDatabaseType());
}

}  // namespace

template <typename Event>
bool ETLPluginsSet::Fire(const char* eventName, const Event& event,
                         const ETLPlugin::ITransactionCallbacks* transaction)
{
    bool result = true;
    for (const auto& plugin : plugins)
    {
        try
        {
            event(*plugin);
        }
        catch (const std::exception& error)
        {
            logger->error("ETLPluginsSet: {} faild for plugin {}.{}.", eventName, plugin->name, error.what());
            // The bare throw passes on the original exception object, and the plug-ins after this
            // one are not called.
            if (IsDeadlockOf(transaction, error))
                throw;
            // Stays false whatever follows: if the second of three plug-ins throws, the third
            // still runs and the result is false.
            result = false;
        }
    }
    return result;
}

bool ETLPluginsSet::OnTransactionStarted(ETLPlugin::ITransactionCallbacks& callbacks, Items& items,
                                         LogType logType)
{
    return Fire(
        "OnTransactionStarted",
        [&](ETLPlugin& plugin) { plugin.OnTransactionStarted(callbacks, items, logType); }, &callbacks);
}

bool ETLPluginsSet::OnTransactionBeforeCommit(ETLPlugin::ITransactionCallbacks& callbacks,
                                              const LogSequenceRange& range, Items& items, LogType logType)
{
    return Fire(
        "OnTransactionBeforeCommit",
        [&](ETLPlugin& plugin) { plugin.OnTransactionBeforeCommit(callbacks, range, items, logType); },
        &callbacks);
}

bool ETLPluginsSet::OnProcessETLDataOne(bool& skipPlan, ETLPlugin::IProcessCallbacks& callbacks, Items& items,
                                        LogType logType)
{
    // A plug-in that sets skipPlan does not end the round; later plug-ins are still called and
    // have to look at the flag themselves.
    return Fire("OnProcessETLDataOne",
                [&](ETLPlugin& plugin) { plugin.OnProcessETLDataOne(skipPlan, callbacks, items, logType); });
}

bool ETLPluginsSet::OnFinishedProcessETLDataOne(ETLPlugin::IProcessCallbacks& callbacks, Items& items,
                                                LogType logType)
{
    return Fire("OnFinishedProcessETLDataOne",
                [&](ETLPlugin& plugin) { plugin.OnFinishedProcessETLDataOne(callbacks, items, logType); });
}

bool ETLPluginsSet::OnBeginETLLoop(ETLPlugin::IProcessCallbacks& callbacks)
{
    return Fire("OnBeginETLLoop", [&](ETLPlugin& plugin) { plugin.OnBeginETLLoop(callbacks); });
}

bool ETLPluginsSet::OnFinishedETLLoop(ETLPlugin::IProcessCallbacks& callbacks)
{
    return Fire("OnFinishedETLLoop", [&](ETLPlugin& plugin) { plugin.OnFinishedETLLoop(callbacks); });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
