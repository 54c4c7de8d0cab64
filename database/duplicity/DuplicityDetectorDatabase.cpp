// The database phase of CDuplicityDetector: what memory left open is looked
// up in the log type's table, pair by pair for sources with few items and by
// reading all stored numbers of sources with many.

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/format.hpp>

#include <map>
#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/duplicity/DuplicityDetector.h"
#include "database/duplicity/WallClock.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

// Both look-ups work by elimination: a step fills pairs with the keys in question, the query
// erases those the table returns, and what remains is appended as new. The set also folds repeated
// items within a step into one pair.
void CDuplicityDetector::CheckDatabase(const DuplicityQueryContext& context,
                                       const std::vector<DuplicityItem>& items,
                                       const IndexList& probablyExists, std::vector<DuplicityItem>& newItems)
{
    // Each log type has its own table, so no statement can cover two groups.
    const IndexGroups groups = GroupIndicesByLogType(items, probablyExists);
    std::uint64_t littleNew = 0;
    std::uint64_t littleSteps = 0;
    std::uint64_t hugeNew = 0;
    std::uint64_t hugeSteps = 0;
    std::uint64_t hugeReadItems = 0;
    for (const auto& [logType, indices] : groups)
    {
        const auto start = WallClock::now();
        IndexList huge;
        IndexList little;
        SplitHugeAndLittle(items, indices, huge, little);

        const auto littleStart = WallClock::now();
        PairSet pairs;
        // Ends by emptying pairs, because the next step and the huge part below use the same set.
        const auto littleStep = [&]
        {
            QueryToDBLittle(context, pairs, logType);
            AppendItemsFromPairs(pairs, logType, newItems);
            littleNew += pairs.size();
            ++littleSteps;
            pairs.clear();
        };
        for (const std::int32_t index : little)
        {
            const DuplicityItem& item = items[static_cast<std::size_t>(index)];
            pairs.emplace(item.sourceId, item.sequenceNumber);
            // Only distinct pairs count, and the set grows by at most one per pass, so the
            // equality test cannot miss the limit. With 2,500 distinct pairs, two steps run here
            // and a third takes the last 500.
            if (pairs.size() == kLittleStepPairs)
                littleStep();
        }
        // An empty set must not reach the query, whose list would then be empty and the statement
        // invalid.
        if (!pairs.empty())
            littleStep();
        const std::int64_t littleMs = ElapsedMs(littleStart);

        const auto hugeStart = WallClock::now();
        std::set<std::int32_t> sources;
        // pairs and sources are filled and cleared together. A pair whose source was missing from
        // the statement would never be erased and would come out as new.
        const auto hugeStep = [&]
        {
            hugeReadItems += static_cast<std::uint64_t>(QueryToDBHuge(context, pairs, sources, logType));
            AppendItemsFromPairs(pairs, logType, newItems);
            hugeNew += pairs.size();
            ++hugeSteps;
            pairs.clear();
            sources.clear();
        };
        for (const std::int32_t index : huge)
        {
            const DuplicityItem& item = items[static_cast<std::size_t>(index)];
            pairs.emplace(item.sourceId, item.sequenceNumber);
            sources.insert(item.sourceId);
            // The limit is on sources, not pairs, since the statement lists only source ids; pairs
            // may therefore grow well past 1,000.
            if (sources.size() == kHugeStepSources)
                hugeStep();
        }
        if (!pairs.empty())
            hugeStep();

        m_logger->info(
            "DB logType: {}, #tested-in-db: {}, duration: {}ms; Huge [#new:{}, #steps:{}, "
            "#read-items:{}, duration:{}ms]; Little [#new:{}, #steps:{}, duration:{}]",
            logType, indices.size(), ElapsedMs(start), hugeNew, hugeSteps, hugeReadItems,
            ElapsedMs(hugeStart), littleNew, littleSteps, littleMs);
    }
}

// Counts the open items of each source, repeats included: 25 make it huge, 24 leave it little. A
// little source costs one list entry per pair, a huge one a single id, but then all its stored
// rows are read.
void CDuplicityDetector::SplitHugeAndLittle(const std::vector<DuplicityItem>& items, const IndexList& indices,
                                            IndexList& hugeIndices, IndexList& littleIndices)
{
    std::map<std::int32_t, std::size_t> counts;
    for (const std::int32_t index : indices)
        ++counts[items[static_cast<std::size_t>(index)].sourceId];
    std::set<std::int32_t> hugeSources;
    std::set<std::int32_t> littleSources;
    for (const auto& [source, count] : counts)
        (count >= kHugeSourceItems ? hugeSources : littleSources).insert(source);
    // Every source was counted above and put into one of the two sets, so the throw only guards
    // that rule. The indices keep their order in both outputs.
    for (const std::int32_t index : indices)
    {
        const std::int32_t source = items[static_cast<std::size_t>(index)].sourceId;
        if (hugeSources.contains(source))
            hugeIndices.push_back(index);
        else if (littleSources.contains(source))
            littleIndices.push_back(index);
        else
            throw std::runtime_error("Logic error!");
    }
    m_logger->info("huge [#sources: {} #items: {}] small [#sources: {} #items: {}]", hugeSources.size(),
                   hugeIndices.size(), littleSources.size(), littleIndices.size());
}

// Builds one list of pairs that fits both dialects: type 0 compares row values with IN, type 1
// joins the table to a VALUES list. Other types throw before any statement is built.
std::string CDuplicityDetector::LittleQueryText(const DuplicityQueryContext& context, const PairSet& pairs,
                                                std::int32_t logType)
{
    const char* text = nullptr;
    switch (context.databaseType)
    {
        case 0:
            text =
                "SELECT SourceUuid_id, sequence_no FROM %1% as _A WHERE (SourceUuid_id, sequence_no) IN "
                "(%2%)";
            break;
        case 1:
            // The schema prefix is part of this text, so the plain table name is filled in, unlike
            // in HugeQueryText, which takes a decorated one.
            text =
                "SELECT SourceUuid_id, sequence_no FROM dbo.%1% as _A JOIN (VALUES %2%) AS x (c1, c2) ON  "
                "x.c1=_A.SourceUuid_id AND x.c2=_A.sequence_no";
            break;
        default:
            throw std::runtime_error(fmt::format(
                "CDuplicityDetector::QueryToDBLittle(): unknown database type ({})", context.databaseType));
    }
    std::string list;
    // The pairs (3, 10) and (3, 11) become "(3,10),(3,11)"; the comma goes in front of every entry
    // but the first.
    for (const auto& [source, sequence] : pairs)
    {
        if (!list.empty())
            list += ',';
        list += fmt::format("({},{})", source, sequence);
    }
    return (boost::format(text) % context.tableNames.at(logType) % list).str();
}

// One text serves both database types, because only the decorated table name depends on the type.
// Sources 3 and 7 give "IN (3,7)", which selects all their stored numbers, asked for or not.
std::string CDuplicityDetector::HugeQueryText(const DuplicityQueryContext& context,
                                              const std::set<std::int32_t>& sources, std::int32_t logType)
{
    std::string list;
    for (const std::int32_t source : sources)
    {
        if (!list.empty())
            list += ',';
        list += std::to_string(source);
    }
    const std::string table =
        GetDecoratedTableName(TranslateDatabaseType(context.databaseType), context.tableNames.at(logType));
    return (boost::format("SELECT SourceUuid_id, sequence_no FROM %1% as _A WHERE SourceUuid_id IN (%2%)") %
            table % list)
        .str();
}

// On return, pairs holds just the keys the table did not return. The statement is built from the
// full set before the first erase.
void CDuplicityDetector::QueryToDBLittle(const DuplicityQueryContext& context, PairSet& pairs,
                                         std::int32_t logType)
{
    const std::string sql = LittleQueryText(context, pairs, logType);
    otl_nocommit_stream stream(1000, sql.c_str(), *context.connection);
    while (!stream.eof())
    {
        int source = 0;
        long long sequence = 0;
        stream >> source >> sequence;
        pairs.erase({source, sequence});
    }
}

// Returns the number of rows read, not of matches: a source with 40 open numbers and 9,000 stored
// rows adds 9,000 to the logged read items.
int CDuplicityDetector::QueryToDBHuge(const DuplicityQueryContext& context, PairSet& pairs,
                                      const std::set<std::int32_t>& sources, std::int32_t logType)
{
    const std::string sql = HugeQueryText(context, sources, logType);
    // Every row of the sources, streamed: only the pair set takes them.
    otl_nocommit_stream stream;
    stream.set_result_mode(otl_result_mode::streamed);
    stream.open(10000, sql.c_str(), *context.connection);
    int read = 0;
    while (!stream.eof())
    {
        int source = 0;
        long long sequence = 0;
        stream >> source >> sequence;
        // Rows with numbers that were not asked for match no pair, and erasing them changes
        // nothing; the same goes for a row that appears twice.
        pairs.erase({source, sequence});
        ++read;
    }
    return read;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
