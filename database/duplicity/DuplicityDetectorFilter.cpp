// The filter phase of CDuplicityDetector: one Bloom filter of stored keys per
// log type, loaded from the log type's table and grown by the new keys.

#include <spdlog/spdlog.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/duplicity/DuplicityDetector.h"
#include "database/duplicity/WallClock.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

namespace
{

// The 12-byte filter key: the source id and the sequence number, both
// little-endian, without padding.
struct Key
{
    unsigned char bytes[12];
    Key(std::int32_t source, std::int64_t sequence)
    {
        const auto s = static_cast<std::uint32_t>(source);
        const auto q = static_cast<std::uint64_t>(sequence);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(s >> (8 * i));
        for (int i = 0; i < 8; ++i)
            bytes[4 + i] = static_cast<unsigned char>(q >> (8 * i));
    }
};

Key KeyOf(const DuplicityItem& item)
{
    return Key(item.sourceId, item.sequenceNumber);
}

std::string TableOf(const DuplicityQueryContext& context, std::int32_t logType)
{
    return GetDecoratedTableName(TranslateDatabaseType(context.databaseType), context.tableNames.at(logType));
}

// A filter rebuilt from the table during a run lacks the keys that earlier
// slices of the same run let through, which are not stored yet: they go
// into the new filter again, or a resend of those logs would pass as new.
void AddRunKeys(CBasicBloomFilter& filter, std::int32_t logType, const std::vector<DuplicityItem>& newItems)
{
    for (const DuplicityItem& item : newItems)
    {
        if (item.logType != logType)
            continue;
        const Key key = KeyOf(item);
        if (!filter.Contains(key.bytes, sizeof key.bytes))
            filter.Insert(key.bytes, sizeof key.bytes);
    }
}

}  // namespace

std::int32_t CDuplicityDetector::NewCapacity(std::uint64_t rows)
{
    std::uint64_t capacity = 0;
    if (rows == 0)
        capacity = 100000;
    else if (rows < 250000)
        capacity = std::max<std::uint64_t>(rows + 50000, 100000);
    else if (rows <= 2500004)
        capacity = rows + rows / 5;
    else
        capacity = rows + 500000;
    // Counts near the top of the int32 range would give a capacity beyond
    // it; they fail like larger counts instead of wrapping.
    if (rows > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        capacity > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::runtime_error("CDuplicityDetector::NewCapacity(): conversion from i64 to i32.");
    return static_cast<std::int32_t>(capacity);
}

std::int64_t CDuplicityDetector::CountStoredRows(const DuplicityQueryContext& context, std::int32_t logType)
{
    const std::string sql = "select count(*) from " + TableOf(context, logType);
    otl_nocommit_stream stream(1, sql.c_str(), *context.connection);
    long long count = 0;
    if (!stream.eof())
        stream >> count;
    return count;
}

bool CDuplicityDetector::LoadFilter(const DuplicityQueryContext& context, CBasicBloomFilter& filter,
                                    std::int32_t logType)
{
    const std::string sql = "select SourceUuid_id, sequence_no from " + TableOf(context, logType);
    // The whole table, streamed: only the filter takes the rows.
    otl_nocommit_stream stream;
    stream.set_result_mode(otl_result_mode::streamed);
    stream.open(10000, sql.c_str(), *context.connection);
    while (!stream.eof())
    {
        int source = 0;
        long long sequence = 0;
        stream >> source >> sequence;
        UpdateLastSequence(source, sequence);
        const Key key(source, sequence);
        if (!filter.Contains(key.bytes, sizeof key.bytes))
            filter.Insert(key.bytes, sizeof key.bytes);
        if (filter.ItemCount() > filter.Capacity())
            return false;
    }
    return true;
}

std::shared_ptr<CBasicBloomFilter> CDuplicityDetector::BuildFilter(const DuplicityQueryContext& context,
                                                                   std::int32_t logType, std::uint64_t extra)
{
    std::shared_ptr<CBasicBloomFilter> filter;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto count = static_cast<std::uint64_t>(CountStoredRows(context, logType));
        filter = std::make_shared<CBasicBloomFilter>(NewCapacity(count + extra), kFalsePositiveRate);
        if (LoadFilter(context, *filter, logType))
            return filter;
    }
    // The table outgrew the headroom during each load: the last filter is
    // used as it stands, and the keys it missed come out as new data.
    return filter;
}

std::shared_ptr<CBasicBloomFilter> CDuplicityDetector::GetFilter(const DuplicityQueryContext& context,
                                                                 std::int32_t logType)
{
    if (const auto found = m_filters.find(logType);
        found != m_filters.end() && found->second->ItemCount() < found->second->Capacity())
        return found->second;
    auto filter = BuildFilter(context, logType, 0);
    m_filters[logType] = filter;
    return filter;
}

void CDuplicityDetector::FilterItems(const DuplicityQueryContext& context,
                                     const std::vector<DuplicityItem>& items,
                                     std::vector<DuplicityItem>& newItems, IndexList& probablyExists,
                                     IndexList& newData)
{
    const IndexGroups groups = GroupByLogType(items);
    probablyExists.clear();
    probablyExists.reserve(items.size());
    newData.reserve(newData.size() + items.size());
    for (const auto& [logType, indices] : groups)
    {
        const auto start = WallClock::now();
        const auto previous = m_filters.find(logType);
        const CBasicBloomFilter* before = previous == m_filters.end() ? nullptr : previous->second.get();
        std::shared_ptr<CBasicBloomFilter> filter = GetFilter(context, logType);
        if (filter.get() != before)
            AddRunKeys(*filter, logType, newItems);
        std::int64_t loadMs = ElapsedMs(start);

        std::uint64_t missing = 0;
        for (const std::int32_t index : indices)
        {
            const Key key = KeyOf(items[static_cast<std::size_t>(index)]);
            if (!filter->Contains(key.bytes, sizeof key.bytes))
                ++missing;
            if (filter->ItemCount() + missing >= filter->Capacity())
            {
                const auto rebuildStart = WallClock::now();
                filter = BuildFilter(context, logType, indices.size());
                m_filters[logType] = filter;
                AddRunKeys(*filter, logType, newItems);
                loadMs += ElapsedMs(rebuildStart);
            }
        }

        std::uint64_t probable = 0;
        IndexList groupNew;
        for (const std::int32_t index : indices)
        {
            const DuplicityItem& item = items[static_cast<std::size_t>(index)];
            const Key key = KeyOf(item);
            if (filter->Contains(key.bytes, sizeof key.bytes))
            {
                probablyExists.push_back(index);
                ++probable;
            }
            else
            {
                newItems.push_back(item);
                newData.push_back(index);
                groupNew.push_back(index);
            }
        }
        for (const std::int32_t index : groupNew)
        {
            const Key key = KeyOf(items[static_cast<std::size_t>(index)]);
            if (!filter->Contains(key.bytes, sizeof key.bytes))
                filter->Insert(key.bytes, sizeof key.bytes);
        }
        m_logger->info(
            "Filter: capacity: {}, #items: {}, load: {}ms, total: {}ms, new-data: {}, probably-exists: {}",
            filter->Capacity(), filter->ItemCount(), loadMs, ElapsedMs(start), groupNew.size(), probable);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
