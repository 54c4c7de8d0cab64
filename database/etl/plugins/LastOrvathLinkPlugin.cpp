/*
 * Picks the newest usable alert of a batch, cuts its link down to the base and stores that under a
 * fixed key if it differs from lastLink. The comparison uses the cut link, so alerts that differ
 * only in their detection path cause no second write.
 */
#include "database/etl/plugins/LastOrvathLinkPlugin.h"

#include <optional>

#include "database/dialect/SqlHelpers.h"
#include "database/logs/SymbolContainer.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

CLastOrvathLinkPlugin::CLastOrvathLinkPlugin() : ETLPlugin("CLastOrvathLinkPlugin") {}

std::string CLastOrvathLinkPlugin::BaseLink(const std::string& link)
{
    // Without a match, find returns npos and substr then keeps the whole text;
    // "abc/console/detection/5" gives "abc".
    return link.substr(0, link.find("/console/detection"));
}

void CLastOrvathLinkPlugin::OnFinishedProcessETLDataOne(IProcessCallbacks& callbacks,
                                                        std::vector<CETLInternalLogItem>& items,
                                                        LogType logType)
{
    if (static_cast<std::int32_t>(logType) != kAlertLogType)
        return;
    std::optional<std::int64_t> newest;
    std::string link;
    for (const CETLInternalLogItem& item : items)
    {
        const auto& data = *item.data;
        // An alert needs both symbols to compete, so a newer one without a link cannot displace an
        // older one that has it.
        if (!data.Contains(kOccurredSymbol) || !data.Contains(kLinkSymbol))
            continue;
        const std::int64_t occurred = data.GetTimePoint(kOccurredSymbol);
        // On equal times the first alert stays.
        if (!newest || occurred > *newest)
        {
            newest = occurred;
            link = data.GetString(kLinkSymbol);
        }
    }
    // Without a usable alert, both the stored value and lastLink stay as they are.
    if (!newest)
        return;
    const std::string base = BaseLink(link);
    if (base == lastLink)
        return;
    // Set before writing: a failed write is not tried again for the same link.
    lastLink = base;
    const DatabaseType databaseType = callbacks.GetDatabaseType();
    const auto pool = callbacks.GetConnectionPool();
    ExecuteWithTransactionRetry(databaseType,
                                [&]
                                {
                                    // Opened inside the lambda so that a repeated attempt gets a
                                    // new transaction.
                                    CTransaction transaction(pool, "CLastOrvathLinkPlugin::SetValue");
                                    UpsertKeyValue(transaction.GetConnection(), databaseType, kKey, base);
                                    transaction.Commit();
                                });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
