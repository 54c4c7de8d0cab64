/*
 * Keeps the tag index in memory as a shared snapshot and writes its changes to the table. Readers
 * take the current snapshot with an atomic load and need no mutex. InternalSet and
 * InternalRemoveIds hold the writer mutex, change a copy, and hand it to SaveAndPublish, which
 * writes the changed rows before it swaps the snapshot. A query therefore sees the index before or
 * after a change, but not halfway through.
 */
#include "database/tags/g2/TagsExecutor.h"

#include <spdlog/spdlog.h>

#include <set>

#include <boost/make_shared.hpp>

#include "database/tags/g2/ExpressionQuery.h"
#include "database/tags/g2/interfaces/TagsG2DataMapper.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

using Brix::Common::TraceLog::CStopwatch;

// Starts with an empty index, so queries made before Load() find a snapshot and simply get no
// tags.
TagsExecutor::TagsExecutor(std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> mapper)
    : m_mapper(std::move(mapper)),
      m_snapshot(boost::make_shared<const TagsIndex>()),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Tags))
{
}

// The returned pointer keeps its snapshot alive, so a reader can go on with it after a writer has
// published a newer one.
TagsIndexPtr TagsExecutor::GetIndex() const
{
    return boost::atomic_load(&m_snapshot);
}

void TagsExecutor::Publish(TagsIndexPtr index)
{
    // The old snapshot goes when its last reader lets go of it.
    boost::atomic_store(&m_snapshot, std::move(index));
}

void TagsExecutor::Load()
{
    Rows rows;
    m_mapper->Read(rows);
    // Filled completely before it is published: if reading or filling throws, the previous
    // snapshot stays in use.
    auto index = boost::make_shared<TagsIndex>();
    index->FillFromRows(rows);
    Publish(std::move(index));
}

// The caller must hold the writer mutex. The index itself is published, not a copy, so nobody may
// change it after this call.
TagsExecutor::Saved TagsExecutor::SaveAndPublish(const boost::shared_ptr<TagsIndex>& index)
{
    Saved saved;
    CStopwatch stopwatch;
    Rows rows;
    index->CollectChangedRows(rows, saved.counts);
    saved.collectDuration = stopwatch.Restart();
    // The table comes first: if the write throws, the index is not published and readers keep the
    // old snapshot.
    m_mapper->Write(rows);
    saved.writeDuration = stopwatch.Elapsed();
    saved.rows = rows.size();
    Publish(index);
    return saved;
}

void TagsExecutor::RvarnAndSaveIndex(const boost::shared_ptr<TagsIndex>& index)
{
    std::lock_guard lock(m_writerMutex);
    const Saved saved = SaveAndPublish(index);
    m_logger->info(
        "TagsExecutor::RvarnAndSaveIndex: TagsDataRowsSize: {}, SaveDuration: {:w}, WriteDuration: {}, "
        "SaveCounts: {}",
        saved.rows, saved.collectDuration, saved.writeDuration, saved.counts);
}

void TagsExecutor::InternalSet(bool set, const std::string& tagName, const IdsByType& idsByType)
{
    // Locked before the snapshot is read. Otherwise two writers could copy the same snapshot, and
    // the later one would publish an index without the other's change.
    std::lock_guard lock(m_writerMutex);
    auto copy = boost::make_shared<TagsIndex>(*GetIndex());
    // Started after the copy is made, so SetDuration covers the change alone.
    CStopwatch stopwatch;
    copy->ApplySet(set, tagName, idsByType);
    const auto setDuration = stopwatch.Elapsed();
    const Saved saved = SaveAndPublish(copy);
    m_logger->info(
        "TagsExecutor::InternalSet: Set: {}, TagName: {:}, TagsDataRowsSize: {}, SetDuration: {:w}, "
        "CollectChangedRowsDuration: {:w}, DatabaseWriteDuration: {}, SaveCounts: {}",
        set, tagName, saved.rows, setDuration, saved.collectDuration, saved.writeDuration, saved.counts);
}

void TagsExecutor::InternalRemoveIds(const IdsByType& idsByType)
{
    std::lock_guard lock(m_writerMutex);
    const TagsIndexPtr current = GetIndex();
    // Only the entries that hold one of the ids are touched, so that the
    // removal writes no row for a tag the objects never carried.
    std::vector<std::pair<std::string, StaticObjectType>> touched;
    // Only gathers the entries; the changes follow on a copy, because readers may be using this
    // snapshot.
    current->ForEach(
        [&](const std::string& name, StaticObjectType type, const roaring::Roaring& bitmap)
        {
            const auto ids = idsByType.find(type);
            if (ids == idsByType.end())
                return;
            for (const int id : ids->second)
                if (bitmap.contains(static_cast<std::uint32_t>(id)))
                {
                    touched.emplace_back(name, type);
                    // Ends the visit of this entry only. One matching id is enough, and going on
                    // would list the entry twice.
                    return;
                }
        });
    // Nobody carried a tag, so there is no copy, no table write and no log line.
    if (touched.empty())
        return;
    auto copy = boost::make_shared<TagsIndex>(*current);
    // Each entry gets the full id list of its type, not just the id that matched. at() finds the
    // type, since only types present in idsByType were gathered.
    for (const auto& [name, type] : touched)
        copy->ApplySet(false, name, {{type, idsByType.at(type)}});
    const Saved saved = SaveAndPublish(copy);
    m_logger->info("TagsExecutor::InternalRemoveIds: TagsDataRowsSize: {}, SaveCounts: {}", saved.rows,
                   saved.counts);
}

std::vector<std::string> TagsExecutor::GetTagNames() const
{
    return GetIndex()->GetTagNames();
}

TagsExecutor::TagsList TagsExecutor::GetTagsList(const std::vector<int>& ids) const
{
    TagsList rows;
    // Needed for the range below: with no rows, size() - 1 would wrap around to the largest value.
    if (ids.empty())
        return rows;
    rows.reserve(ids.size());
    // One row per requested id, in the caller's order and with repeats kept; the text starts empty
    // and is filled in next.
    for (const int id : ids)
        rows.emplace_back(id, std::string());
    // The range includes both ends: three rows give 0 to 2.
    GetTagsListFillResult(GetIndex(), std::nullopt, rows, {0UL, rows.size() - 1});
    return rows;
}

// Counts, for each name, how many of the filter ids its bitmaps hold, summed over the object
// types. With the filter {1, 2, 3}, a tag with {1, 5} for one type and {2, 3} for another counts 1
// + 2 = 3. An id found under two types counts twice, and an empty filter gives 0 for each name.
TagsExecutor::UsageCounts TagsExecutor::GetUsageCounts(const std::vector<std::string>& tagNames,
                                                       const std::vector<int>& filterIds) const
{
    UsageCounts counts;
    counts.reserve(tagNames.size());
    roaring::Roaring filter;
    filter.addMany(filterIds.size(), reinterpret_cast<const std::uint32_t*>(filterIds.data()));
    for (const std::string& name : tagNames)
    {
        long count = 0;
        // Each name reads the snapshot that is current at that moment.
        GetIndex()->ForEachOfTag(name,
                                 [&](const std::string&, StaticObjectType, const roaring::Roaring& bitmap)
                                 { count += static_cast<long>(bitmap.and_cardinality(filter)); });
        counts.emplace_back(name, count);
    }
    return counts;
}

// The expression must not be null, as it is dereferenced here. A negation in it throws.
std::vector<int> TagsExecutor::QueryObjectsOfType(const boost::shared_ptr<IExpression>& expression,
                                                  StaticObjectType type) const
{
    return BitmapToIds(EvaluateExpression(GetIndex(), type, *expression));
}

// Evaluates the expression once per type, so names combine only within a type: a computer with id
// 7 tagged web and a staff user with id 7 tagged db do not meet in "web AND db". Types without a
// match are left out. An index without entries has no types, so the expression is not evaluated at
// all.
TagsExecutor::ObjectsByType TagsExecutor::QueryTaggetObjectsByType(
    const boost::shared_ptr<IExpression>& expression) const
{
    std::set<StaticObjectType> types;
    GetIndex()->ForEach([&](const std::string&, StaticObjectType type, const roaring::Roaring&)
                        { types.insert(type); });
    ObjectsByType result;
    for (const StaticObjectType type : types)
    {
        // Reads the current snapshot anew for each type. A type that has vanished since the list
        // was made gives no ids, and one added since is not asked for.
        std::vector<int> ids = QueryObjectsOfType(expression, type);
        if (!ids.empty())
            result[type] = std::move(ids);
    }
    return result;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
