#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/etl/invoker/ETLInternalLogItem.h"
#include "database/etl/invoker/LogSequenceRange.h"
#include "database/etl/invoker/ServerIdentity.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::DataDefinition::Logs
{
enum LogType : int;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransaction;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// A participant in the log ETL: it sees every log type's logs before and
/// after their plan runs, and the plan's transaction before the plan and
/// before the commit. Every event does nothing unless overridden; a plug-in
/// reports failure only by throwing. Held by shared pointers; one plug-in may
/// sit in several plug-in sets.
class ETLPlugin
{
public:
    using LogType = Brix::Common::DataDefinition::Logs::LogType;
    using Items = std::vector<CETLInternalLogItem>;

    /// What every event's callbacks offer. A plug-in uses a callbacks object
    /// only during the event call that handed it over.
    class IBaseCallbacks
    {
    public:
        virtual ~IBaseCallbacks() = default;

        virtual DatabaseType GetDatabaseType() const = 0;
        virtual std::shared_ptr<Brix::Database::Common::IConnectionPool> GetConnectionPool() const = 0;
        /// The server's object id and uuid text, resolved on first use.
        virtual const ServerIdentity& GetServerUuid() = 0;
        /// The ETL trace logger.
        virtual std::shared_ptr<spdlog::logger> GetLogger() const = 0;
        /// True while the batch's logs are replayed from a database backup.
        virtual bool IsRecoveringFromBackup() const = 0;
    };

    /// The callbacks of events inside a transaction: the plan run's, or the
    /// one that RunInTransaction opened.
    class ITransactionCallbacks : public IBaseCallbacks
    {
    public:
        virtual CTransaction& GetTransaction() = 0;
    };

    /// The callbacks of events outside any transaction.
    class IProcessCallbacks : public IBaseCallbacks
    {
    public:
        using Work = std::function<bool(ITransactionCallbacks&)>;

        /// Stores logs that the plug-in made through their log type's plan, in
        /// a transaction of their own with fresh change sequence numbers.
        virtual void WriteLogs(LogType logType, Items& items) = 0;
        /// Runs the work in a transaction of its own, repeated after a
        /// deadlock; commits when the work returns true.
        virtual void RunInTransaction(const std::string& name, const Work& work) = 0;
    };

    explicit ETLPlugin(std::string pluginName) : name(std::move(pluginName)) {}
    virtual ~ETLPlugin() = default;
    ETLPlugin(const ETLPlugin&) = delete;
    ETLPlugin& operator=(const ETLPlugin&) = delete;

    /// In the plan's transaction, after the logs got their change sequence
    /// numbers and before the plan runs; again on every repeated attempt.
    virtual void OnTransactionStarted(ITransactionCallbacks& callbacks, Items& items, LogType logType);
    /// In the plan's transaction after the plan ran, just before the commit.
    virtual void OnTransactionBeforeCommit(ITransactionCallbacks& callbacks, const LogSequenceRange& range,
                                           Items& items, LogType logType);
    /// Before a log type's plan; setting skipPlan takes the logs away from it.
    virtual void OnProcessETLDataOne(bool& skipPlan, IProcessCallbacks& callbacks, Items& items,
                                     LogType logType);
    /// After a log type's plan, also when it was skipped or failed.
    virtual void OnFinishedProcessETLDataOne(IProcessCallbacks& callbacks, Items& items, LogType logType);
    /// Once when the processing of a request's logs begins.
    virtual void OnBeginETLLoop(IProcessCallbacks& callbacks);
    /// Once when the processing of a request's logs has ended.
    virtual void OnFinishedETLLoop(IProcessCallbacks& callbacks);

    /// The plug-in's class name, shown in failure messages.
    const std::string name;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
