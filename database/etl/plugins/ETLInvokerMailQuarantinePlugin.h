#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/etl/plugins/ETLPlugin.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// Applies mail-quarantine deletions and releases to the stored add rows of
/// tblf_mailquarantineadd_event. An add log with the item's uuid and none of
/// the message's fields is a deletion marker: it is taken out of its batch
/// and the add rows of that item and computer are deleted. A release log
/// marks the add rows of its item and computer as released. A log changes
/// only rows of its own computer. Lives in the logs ETL mapper's list, so
/// its two queues carry over from one run and request to the next.
class ETLInvokerMailQuarantinePlugin : public ETLPlugin
{
public:
    /// A quarantine item of one computer: the item uuid's 16 bytes and the
    /// object id of the computer whose log named it.
    struct QuarantineItem
    {
        std::string uuid;
        std::int32_t sourceId = 0;
        bool operator==(const QuarantineItem&) const = default;
    };

    ETLInvokerMailQuarantinePlugin();

    /// Collects releases (263) and deletion markers (268); deletes at once,
    /// in a transaction of its own, when only markers came.
    void OnProcessETLDataOne(bool& skipPlan, IProcessCallbacks& callbacks,
                             std::vector<CETLInternalLogItem>& items, LogType logType) override;
    /// Deletes the queued items inside the plan's transaction.
    void OnTransactionBeforeCommit(ITransactionCallbacks& callbacks, const LogSequenceRange& range,
                                   std::vector<CETLInternalLogItem>& items, LogType logType) override;
    /// Marks the releases of the whole request.
    void OnFinishedETLLoop(IProcessCallbacks& callbacks) override;

    /// Keeps the add logs that carry an item uuid and a message field; queues
    /// the items of the markers; drops the rest.
    void CollectDeletedItems(std::vector<CETLInternalLogItem>& items);
    /// Queues the items of the release logs; the logs stay.
    void CollectReleasedItems(const std::vector<CETLInternalLogItem>& items);
    /// Deletes the queued items' add rows in the given transaction. They
    /// leave the queue only once that transaction has committed, so a
    /// transaction that is rolled back and repeated deletes them again.
    void DeleteQuarantineItems(ITransactionCallbacks& callbacks);
    /// Marks the queued releases in a transaction of its own (under the
    /// transaction retry rule) and empties the queue after its commit.
    void SetReleasedQuarantineItems(IProcessCallbacks& callbacks);

    const std::vector<QuarantineItem>& GetDeletedUuids() const { return deletedUuids; }
    const std::vector<QuarantineItem>& GetReleasedUuids() const { return releasedUuids; }

    /// The statement texts, %1% being the temporary table's name.
    static std::string DeleteStatement();
    static std::string ReleaseStatement(DatabaseType databaseType);

    static constexpr std::int32_t kAddLogType = 268;
    static constexpr std::int32_t kReleaseLogType = 263;
    static constexpr std::uint64_t kRowsPerInsert = 250;

private:
    std::vector<QuarantineItem> deletedUuids;
    std::vector<QuarantineItem> releasedUuids;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
