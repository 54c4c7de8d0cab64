/*
 * Keeps the stored mail quarantine in step with logs that remove or release items.
 * OnProcessETLDataOne sorts the logs into two queues that live in the plug-in between calls, one
 * for deletions and one for releases. Deletions run inside the transaction that stores the batch's
 * remaining logs, or in one requested from the callbacks when no logs remain. Releases are written
 * in a separate transaction by OnFinishedETLLoop. A queue is emptied only after its commit, so
 * items survive a failed attempt and are tried again later.
 */
#include "database/etl/plugins/ETLInvokerMailQuarantinePlugin.h"

#include <boost/format.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <memory>

#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/dialect/SqlHelpers.h"
#include "database/logs/SymbolContainer.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

// One row of the items' temporary table; found by argument-dependent lookup
// from the batch inserter.
static otl_nocommit_stream& operator<<(otl_nocommit_stream& stream,
                                       const ETLInvokerMailQuarantinePlugin::QuarantineItem& item)
{
    // The order is that of the INSERT's columns. The cast gives the stream the exact type that the
    // <int> placeholder declares.
    stream << item.uuid << static_cast<int>(item.sourceId);
    return stream;
}

namespace
{

constexpr std::int32_t kAddItemUuid = 5513;
constexpr std::int32_t kReleaseItemUuid = 5503;
// Sender, Recipients, Subject, MessageID, AttachmentName: an add log with
// any of them describes a message.
constexpr std::int32_t kMessageFields[] = {5511, 5508, 5510, 5509, 5512};

// The two columns together identify an item. Both statements join on both of them.
constexpr const char* kItemsColumns = "(Uuid binary(16), SourceUuid_id INT)";
constexpr const char* kInsertHead = "INSERT INTO %1% (Uuid, SourceUuid_id) VALUES";

using QuarantineItem = ETLInvokerMailQuarantinePlugin::QuarantineItem;

// The symbol must be present in the log, which both callers check first. The uuid text is turned
// into its 16 raw bytes to match the binary(16) column, and the source id comes from the log item
// itself, not from its data.
QuarantineItem ReadItem(const CETLInternalLogItem& log, std::int32_t symbol)
{
    const boost::uuids::uuid uuid = ParseUuid(log.data->GetUuid(symbol).uuid());
    return {std::string(uuid.begin(), uuid.end()), log.sourceId};
}

// Fills the temporary table of the given base name with the items on the
// transaction's connection, runs the statement against it and drops it.
void ApplyToItems(otl_connect& connection, DatabaseType databaseType, const std::string& baseName,
                  const std::vector<QuarantineItem>& items, const std::string& statement)
{
    // The base name is only the starting point. The statements take the name from GetName(), so
    // they address the table that was really created.
    CTemporaryTable table(connection, databaseType, baseName);
    table.Create(kItemsColumns);
    CTemporaryTableBatch(connection, databaseType, ETLInvokerMailQuarantinePlugin::kRowsPerInsert)
        .InsertRows(items, items.size(), (boost::format(kInsertHead) % table.GetName()).str(),
                    {"<raw[16]>", "<int>"});
    // The statement is a format text with %1% for the table. Another percent sign in it would be
    // read as a format directive.
    connection.direct_exec((boost::format(statement) % table.GetName()).str().c_str());
    // Dropped explicitly, because the table would otherwise last as long as the session, beyond
    // this use of the connection.
    table.Drop();
}

}  // namespace

ETLInvokerMailQuarantinePlugin::ETLInvokerMailQuarantinePlugin() : ETLPlugin("ETLInvokerMailQuarantinePlugin")
{
}

// Still contains %1%, which ApplyToItems fills in. The same item uuid under another source id is
// not deleted. This form of DELETE with a join serves both kinds of database, so no type is
// needed.
std::string ETLInvokerMailQuarantinePlugin::DeleteStatement()
{
    return "DELETE MQ FROM tblf_mailquarantineadd_event AS MQ JOIN %1% AS Tmp ON "
           "MQ.QuarantineItemUuid=Tmp.Uuid AND MQ.SourceUuid_id=Tmp.SourceUuid_id";
}

// Unlike the deletion, the joined UPDATE differs between the dialects. Setting Released to 1 again
// changes nothing, so an item that is queued twice or written again does no harm.
std::string ETLInvokerMailQuarantinePlugin::ReleaseStatement(DatabaseType databaseType)
{
    if (databaseType == DatabaseType::MySQL)
        return "UPDATE tblf_mailquarantineadd_event AS MQ JOIN %1% AS Tmp ON MQ.QuarantineItemUuid=Tmp.Uuid "
               "AND MQ.SourceUuid_id=Tmp.SourceUuid_id SET MQ.Released=1";
    return "UPDATE MQ SET MQ.Released=1 FROM tblf_mailquarantineadd_event AS MQ JOIN %1% AS Tmp ON "
           "MQ.QuarantineItemUuid=Tmp.Uuid AND MQ.SourceUuid_id=Tmp.SourceUuid_id";
}

void ETLInvokerMailQuarantinePlugin::OnProcessETLDataOne(bool& skipPlan, IProcessCallbacks& callbacks,
                                                         std::vector<CETLInternalLogItem>& items,
                                                         LogType logType)
{
    if (skipPlan)
        return;
    const auto type = static_cast<std::int32_t>(logType);
    if (type == kReleaseLogType)
    {
        // The release logs are only read. They stay in the batch and skipPlan stays as it was, so
        // their plan can still store them.
        CollectReleasedItems(items);
        return;
    }
    if (type != kAddLogType)
        return;
    // Takes logs out of the caller's vector, so the check below sees only what is left for the
    // plan.
    CollectDeletedItems(items);
    // With logs left, the deletion waits for the transaction of the plan that stores them.
    if (items.empty() && !deletedUuids.empty())
        callbacks.RunInTransaction("ETLInvokerMailQuarantinePlugin::OnProcessETLDataOne",
                                   [this](ITransactionCallbacks& transaction)
                                   {
                                       // The queue may also hold items from an earlier batch whose
                                       // transaction failed. They are deleted here together with
                                       // the new ones.
                                       DeleteQuarantineItems(transaction);
                                       return true;
                                   });
}

void ETLInvokerMailQuarantinePlugin::OnTransactionBeforeCommit(ITransactionCallbacks& callbacks,
                                                               const LogSequenceRange&,
                                                               std::vector<CETLInternalLogItem>&, LogType)
{
    // The log type is not looked at, so deletions left in the queue go along with whichever
    // transaction comes next. With an empty queue the call returns at once.
    DeleteQuarantineItems(callbacks);
}

void ETLInvokerMailQuarantinePlugin::OnFinishedETLLoop(IProcessCallbacks& callbacks)
{
    SetReleasedQuarantineItems(callbacks);
}

// A log without the item uuid is passed over. The others are appended to what earlier batches
// queued, so one UPDATE can cover several batches.
void ETLInvokerMailQuarantinePlugin::CollectReleasedItems(const std::vector<CETLInternalLogItem>& items)
{
    for (const CETLInternalLogItem& item : items)
        if (item.data->Contains(kReleaseItemUuid))
            releasedUuids.push_back(ReadItem(item, kReleaseItemUuid));
}

void ETLInvokerMailQuarantinePlugin::CollectDeletedItems(std::vector<CETLInternalLogItem>& items)
{
    // Items queued before and not yet deleted by a committed transaction stay queued.
    std::vector<CETLInternalLogItem> kept;
    for (const CETLInternalLogItem& item : items)
    {
        const auto& data = *item.data;
        // Without an item uuid a log can be neither stored nor matched for deletion, so it leaves
        // the batch without being queued.
        if (!data.Contains(kAddItemUuid))
            continue;
        // One field is enough: a log with symbols 5513 and 5510 is kept for the plan, while one
        // with 5513 alone means that the item is gone and queues its deletion.
        const bool describesMessage = std::any_of(std::begin(kMessageFields), std::end(kMessageFields),
                                                  [&](std::int32_t symbol) { return data.Contains(symbol); });
        if (describesMessage)
            kept.push_back(item);
        else
            deletedUuids.push_back(ReadItem(item, kAddItemUuid));
    }
    // The kept logs hold their order. If none is left, the empty vector tells OnProcessETLDataOne
    // to ask for a transaction itself.
    items = std::move(kept);
}

void ETLInvokerMailQuarantinePlugin::DeleteQuarantineItems(ITransactionCallbacks& callbacks)
{
    if (deletedUuids.empty())
        return;
    // Uses the transaction it is given and does not commit it, so the deletion takes effect
    // together with the logs stored in it, or not at all.
    CTransaction& transaction = callbacks.GetTransaction();
    ApplyToItems(transaction.GetConnection(), callbacks.GetDatabaseType(), "mailquarantine_delete_uuids",
                 deletedUuids, DeleteStatement());
    // Items queued later are appended behind these, so the first `done` stay the deleted ones.
    const std::size_t done = deletedUuids.size();
    // The queue is shortened only when the commit has happened. After a rollback the items are
    // still there for the next transaction. The handler holds a pointer to this plug-in, which
    // must therefore live until then.
    transaction.AddCommitHandler(
        [this, done]
        {
            // With 3 items deleted and 2 queued since, the first 3 go and 2 stay. The minimum
            // covers a second handler in the same transaction: it finds fewer items than it
            // recorded and does not erase past the end.
            deletedUuids.erase(
                deletedUuids.begin(),
                deletedUuids.begin() + static_cast<std::ptrdiff_t>(std::min(done, deletedUuids.size())));
        });
}

void ETLInvokerMailQuarantinePlugin::SetReleasedQuarantineItems(IProcessCallbacks& callbacks)
{
    if (releasedUuids.empty())
        return;
    const DatabaseType databaseType = callbacks.GetDatabaseType();
    const std::string statement = ReleaseStatement(databaseType);
    const auto pool = callbacks.GetConnectionPool();
    // Each attempt applies the whole queue with a new transaction and a new temporary table, so
    // the lambda must not change the queue.
    ExecuteWithTransactionRetry(databaseType,
                                [&]
                                {
                                    CTransaction transaction(
                                        pool, "ETLInvokerMailQuarantinePlugin::SetReleasedQuarantineItems");
                                    ApplyToItems(transaction.GetConnection(), databaseType,
                                                 "mailquarantine_released_uuids", releasedUuids, statement);
                                    transaction.Commit();
                                });
    // Reached only when the write has succeeded. An exception skips it, and the next call then
    // tries the same items again.
    releasedUuids.clear();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
