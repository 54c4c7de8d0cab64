/*
 * Turns object uuid texts into the integer ids that the bitmaps hold, lets the base executor do
 * the work and turns ids back into uuid texts where the answer needs them. For sets, unsets and
 * queries the hierarchies are consulted first and the base class is called with finished ids.
 * Cleanup runs the other way round: the base class calls back into the hierarchies while it holds
 * the writer mutex. BuildIndexFromG1 stands apart and fills a private index from another executor,
 * tag by tag.
 */
#include "database/tags/g2/TagsExecutorG1Iface.h"

#include <spdlog/spdlog.h>

#include <boost/make_shared.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/tags/blockstore/IExecutor.h"
#include "database/tags/expressions/Expressions.h"
#include "database/tags/g2/ExistingObjectIds.h"
#include "database/tags/g2/ObjectIdResolution.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

TagsExecutorG1Iface::TagsExecutorG1Iface(std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> mapper,
                                         std::shared_ptr<CHierarchyMap> hierarchy,
                                         std::shared_ptr<CStaffUserGroupHierarchy> staff)
    : TagsExecutor(std::move(mapper)),
      m_hierarchy(std::move(hierarchy)),
      m_staff(std::move(staff)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Tags))
{
}

void TagsExecutorG1Iface::Set(const std::string& tagName, const Names& objects)
{
    InternalSet(true, tagName, ResolveObjectIdsByType(objects, *m_hierarchy, *m_staff));
}

void TagsExecutorG1Iface::UnSet(const std::string& tagName, const Names& objects)
{
    InternalSet(false, tagName, ResolveObjectIdsByType(objects, *m_hierarchy, *m_staff));
}

TagsExecutor::UsageCounts TagsExecutorG1Iface::GetUsageCounts(const Names& tagNames,
                                                              const Names& objects) const
{
    const ObjectIdMap map = ResolveObjectIdMap(objects, *m_hierarchy, *m_staff);
    std::vector<int> ids;
    ids.reserve(map.size());
    for (const auto& [id, uuid] : map)
        ids.push_back(id);
    return TagsExecutor::GetUsageCounts(tagNames, ids);
}

TagsExecutorG1Iface::TagsOfObjects TagsExecutorG1Iface::GetTagsOfObjects(const Names& objects, bool) const
{
    const ObjectIdMap map = ResolveObjectIdMap(objects, *m_hierarchy, *m_staff);
    std::vector<int> ids;
    ids.reserve(map.size());
    for (const auto& [id, uuid] : map)
        ids.push_back(id);
    TagsOfObjects result;
    for (auto& [id, text] : GetTagsList(ids))
    {
        // The list carries ids only, so the map from the resolution above is searched to get back
        // the uuid that becomes the key.
        const auto found = map.find(id);
        if (found != map.end())
            result[boost::uuids::to_string(found->second)] = std::move(text);
    }
    return result;
}

void TagsExecutorG1Iface::CleanupAsyncG1()
{
    // Spares an empty index the copy, the gathering of all existing ids and the publication that
    // even a pass without changes performs.
    if (GetIndex()->IsEmpty())
    {
        m_logger->info("TagsExecutorG1Iface::CleanupAsyncG1: Index empty. No cleanup needed.");
        return;
    }
    // The callback runs anew in each pass, after the snapshot was copied under the writer mutex. A
    // set kept from an earlier pass would lack objects created and tagged since, and their ids
    // would be removed as stale.
    InternalRunCleanup([this](roaring::Roaring& existing)
                       { CollectExistingObjectIds(*m_hierarchy, *m_staff, existing); });
}

boost::shared_ptr<TagsIndex> BuildIndexFromG1(IExecutor& executor, CHierarchyMap& hierarchy,
                                              CStaffUserGroupHierarchy& staff)
{
    auto index = boost::make_shared<TagsIndex>();
    IExecutor::Names names;
    executor.GetTagNames(names);
    for (const std::string& name : names)
    {
        const IExecutor::Names objects = executor.Query(MakeName(name));
        // A tag whose objects all fail to resolve leaves no entry, because ApplySet skips empty id
        // lists.
        index->ApplySet(true, name, ResolveObjectIdsByType(objects, hierarchy, staff));
    }
    return index;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
