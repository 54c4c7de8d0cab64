/*
 * Finds out which logs of a batch are not stored yet. FilterDuplicities, the template in the
 * header, asks IsFiltered first, sorts the rows and removes repeats, then hands their keys to
 * DetectNew and keeps the rows whose keys come back. The detector is the state shared between
 * batches: it is created on first use and dropped after a failed attempt or by DropDetector, so
 * that the next run starts from the tables. No lock guards it, so calls must not overlap.
 */
#include "database/etl/processing/DuplicityFilter.h"

#include <boost/algorithm/string/case_conv.hpp>

#include "database/duplicity/DuplicityDetector.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// The log group of the log types whose repeats are meaningful (the
// computer-connected and cloning-ticket events).
constexpr std::int32_t kUnfilteredLogGroup = 11;
constexpr std::int32_t kComputerConnectedEvent = 6;

}  // namespace

CLogDuplicityFilter::CLogDuplicityFilter(DatabaseType type,
                                         std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_type(type), m_pool(std::move(pool))
{
}

CLogDuplicityFilter::~CLogDuplicityFilter() = default;

void CLogDuplicityFilter::DropDetector()
{
    m_detector.reset();
}

bool CLogDuplicityFilter::IsFiltered(std::int32_t logType)
{
    const auto& registry = Brix::Common::Logs::GetLogTypeRegistry();
    const auto& symbols = registry.GetBySymbolType(logType);
    // The registry may return the entry of a related event type for this number; only the number
    // of the event type itself is filtered.
    if (symbols.GetEventLogType() != logType)
        return false;
    if (symbols.HasDelta() || logType == kComputerConnectedEvent)
        return false;
    const auto descriptor = registry.GetLogDescriptor(logType);
    return descriptor->GetLogGroups().count(kUnfilteredLogGroup) == 0;
}

// The name of the log type decides the table: SCAN_EVENT gives "tblf_scan_event".
std::string CLogDuplicityFilter::FactTableName(std::int32_t logType)
{
    return "tblf_" + boost::algorithm::to_lower_copy(Brix::Common::Logs::GetLogTypeName(logType));
}

std::vector<CLogDuplicityFilter::DuplicityItem> CLogDuplicityFilter::DetectNew(
    std::int32_t logType, const std::vector<DuplicityItem>& keys)
{
    // The connection stays null until an attempt has opened its transaction.
    DuplicityDetection::DuplicityQueryContext context{
        static_cast<std::int32_t>(m_type), nullptr, {{logType, FactTableName(logType)}}};
    std::vector<DuplicityItem> fresh;
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    try
                                    {
                                        // Only lends its connection to the
                                        // detector, which reads; rolled back
                                        // when it goes.
                                        CTransaction transaction(m_pool, "FilterDuplicities");
                                        if (!m_detector)
                                            m_detector =
                                                std::make_shared<DuplicityDetection::CDuplicityDetector>();
                                        // Every attempt has a transaction of its own, so the
                                        // pointer is set anew each time; one from an earlier
                                        // attempt would no longer be valid.
                                        context.connection = &transaction.GetConnection();
                                        // An attempt that failed midway may have left keys in the
                                        // list.
                                        fresh.clear();
                                        fresh.reserve(keys.size());
                                        m_detector->ProcessItems(context, keys, fresh);
                                    }
                                    catch (const std::exception&)
                                    {
                                        // A failed attempt may leave keys
                                        // counted as stored: a repeated
                                        // attempt starts from the tables.
                                        m_detector.reset();
                                        // The retry rule has to see the error; swallowing it would
                                        // pass off an incomplete list as the result.
                                        throw;
                                    }
                                });
    // FilterDuplicities walks its rows and this list side by side, so both need the same order.
    // With rows (4, 1), (5, 2) and a list of (5, 2), (4, 1), it would skip row (4, 1) as stored
    // and lose a new log.
    std::sort(fresh.begin(), fresh.end(),
              [](const DuplicityItem& a, const DuplicityItem& b)
              { return std::pair(a.sequenceNumber, a.sourceId) < std::pair(b.sequenceNumber, b.sourceId); });
    return fresh;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
