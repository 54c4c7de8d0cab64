#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/duplicity/DuplicityItem.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{
class CDuplicityDetector;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Removes from the rows of one log type of a batch the logs that are stored
/// already (same source and sequence number in the log type's fact table)
/// and the repeats within the list. Keeps the duplicate detector from batch
/// to batch; the logs ETL mapper holds one filter and calls it from one
/// thread at a time.
class CLogDuplicityFilter
{
public:
    using DuplicityItem = DuplicityDetection::DuplicityItem;

    CLogDuplicityFilter(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool);
    ~CLogDuplicityFilter();
    CLogDuplicityFilter(const CLogDuplicityFilter&) = delete;
    CLogDuplicityFilter& operator=(const CLogDuplicityFilter&) = delete;

    /// Filters `rows` of `logType` in place. A row has the fields `sourceId`
    /// (int32) and `metadata` (a pointer whose GetSequenceNo gives the
    /// sequence number). Returns false, leaving the list untouched, for a log
    /// type that is not filtered; false with the list sorted for a list
    /// without a row of sequence number 0 or more. Otherwise returns true and
    /// leaves the new rows by (sequence number, source) without repeats,
    /// followed by the rows of negative sequence number, which are never
    /// checked. Throws std::out_of_range for an unknown log type and the
    /// database errors of the detection (after its retries); the list is then
    /// sorted and without repeats but nothing is removed against the table.
    template <class Row>
    bool FilterDuplicities(std::vector<Row>& rows, std::int32_t logType);

    /// Forgets what the detector knows, so that the next run checks against
    /// the fact tables again. The mapper calls it after any failed plan run
    /// of a filtered list: the detector counts the logs it reported new as
    /// stored, written or not.
    void DropDetector();
    bool HasDetector() const { return m_detector != nullptr; }

    /// Whether logs of the log type are filtered: event log types without a
    /// delta variant, except the computer-connected and the cloning-ticket
    /// logs (log group 11). Throws std::out_of_range for an unknown number.
    static bool IsFiltered(std::int32_t logType);
    /// "tblf_" and the lower-case name of the log type.
    static std::string FactTableName(std::int32_t logType);

private:
    /// Runs the detector on `keys` in a read-only transaction under the
    /// retry rule and returns the new keys by (sequence number, source).
    std::vector<DuplicityItem> DetectNew(std::int32_t logType, const std::vector<DuplicityItem>& keys);

    DatabaseType m_type;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<DuplicityDetection::CDuplicityDetector> m_detector;
};

template <class Row>
bool CLogDuplicityFilter::FilterDuplicities(std::vector<Row>& rows, std::int32_t logType)
{
    if (!IsFiltered(logType))
        return false;
    const auto key = [](const Row& row) { return std::pair(row.metadata->GetSequenceNo(), row.sourceId); };
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return key(a) < key(b); });
    const auto checked = static_cast<std::size_t>(
        std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return key(row).first >= 0; }) -
        rows.begin());
    if (checked == rows.size())
        return false;
    rows.erase(std::unique(rows.begin() + checked, rows.end(),
                           [&](const Row& a, const Row& b) { return key(a) == key(b); }),
               rows.end());

    std::vector<DuplicityItem> keys;
    keys.reserve(rows.size() - checked);
    for (auto row = rows.begin() + checked; row != rows.end(); ++row)
        keys.push_back({logType, row->sourceId, row->metadata->GetSequenceNo()});
    const auto fresh = DetectNew(logType, keys);

    std::vector<Row> kept;
    kept.reserve(rows.size());
    auto next = fresh.begin();
    for (auto row = rows.begin() + checked; row != rows.end() && next != fresh.end();)
    {
        const auto rowKey = key(*row);
        const auto freshKey = std::pair(next->sequenceNumber, next->sourceId);
        if (rowKey == freshKey)
        {
            kept.push_back(*row);
            ++row;
            ++next;
        }
        else if (rowKey < freshKey)
            ++row;
        else
            ++next;
    }
    kept.insert(kept.end(), rows.begin(), rows.begin() + checked);
    rows = std::move(kept);
    return true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
