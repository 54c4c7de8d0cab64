#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include "database/tags/g2/RoaringBitmap.h"

#include "database/tags/g2/TagsIndex.h"
#include "infrastructure/logging/Stopwatch.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::Database
{
class ITagsG2DataMapper;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
class IExpression;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// Owns the current snapshot of the second-generation tags index, keeps it in
/// step with the tag rows table and answers the tag queries.
///
/// Readers never wait for writers: they take the snapshot that is current
/// when they start (one pointer copy under a tiny spin lock) and work on it.
/// Writers are serialised by the writer mutex; each works on a private copy
/// of the snapshot, writes its changed rows and only then publishes it. The
/// writer mutex is taken before any hierarchy lock (the cleanup's provider
/// takes those under it), never after one.
class TagsExecutor
{
public:
    using Rows = std::vector<TagsG2DataRow>;
    using UsageCounts = std::vector<std::pair<std::string, long>>;
    using TagsList = std::vector<std::pair<int, std::string>>;
    using ObjectsByType = std::unordered_map<StaticObjectType, std::vector<int>>;
    /// Fills the bitmap with the id of every object that still exists, of any type.
    using ExistingIdsProvider = std::function<void(roaring::Roaring& existing)>;

    explicit TagsExecutor(std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> mapper);

    TagsIndexPtr GetIndex() const;

    /// Reads every row and publishes the index they make. Runs while the tags
    /// store loads, before any writer, so it takes no writer mutex.
    void Load();
    /// Writes the changed rows of a complete index built by the caller and
    /// publishes it as a whole.
    void RvarnAndSaveIndex(const boost::shared_ptr<TagsIndex>& index);
    /// Adds (set) or removes the ids of the tag, writes the touched rows and
    /// publishes the result.
    void InternalSet(bool set, const std::string& tagName, const IdsByType& idsByType);
    /// Removes the ids from every tag of their type, writes the touched rows
    /// and publishes the result; nothing is written when no tag holds them.
    void InternalRemoveIds(const IdsByType& idsByType);
    /// Removes the ids of objects that no longer exist, in short passes of
    /// the writer mutex each (see TagsExecutorCleanup.cpp). Stops early when
    /// the running thread is asked to stop (boost::thread interruption).
    void InternalRunCleanup(const ExistingIdsProvider& provider);

    std::vector<std::string> GetTagNames() const;
    /// One pair per given id, in order: the id and its comma-separated tags.
    TagsList GetTagsList(const std::vector<int>& ids) const;
    /// One count per given name: the objects among filterIds that carry it,
    /// over every object type.
    UsageCounts GetUsageCounts(const std::vector<std::string>& tagNames,
                               const std::vector<int>& filterIds) const;
    /// The ids of the given type that the expression selects, ascending.
    std::vector<int> QueryObjectsOfType(const boost::shared_ptr<IExpression>& expression,
                                        StaticObjectType type) const;
    /// The selected ids of every type that has some.
    ObjectsByType QueryTaggetObjectsByType(const boost::shared_ptr<IExpression>& expression) const;

private:
    /// What saving an index wrote, and how long collecting and writing its
    /// changed rows took.
    struct Saved
    {
        std::size_t rows = 0;
        SaveCounts counts{};
        Brix::Common::TraceLog::StopwatchTimes collectDuration;
        Brix::Common::TraceLog::StopwatchTimes writeDuration;
    };

    void Publish(TagsIndexPtr index);
    /// Collects the changed rows of the index, writes them and publishes the
    /// index; the caller holds the writer mutex.
    Saved SaveAndPublish(const boost::shared_ptr<TagsIndex>& index);

    std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> m_mapper;
    /// Accessed only through boost::atomic_load and boost::atomic_store.
    TagsIndexPtr m_snapshot;
    std::mutex m_writerMutex;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
