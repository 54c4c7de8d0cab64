#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/unordered_map.hpp>

#include "database/tags/g2/TagsExecutor.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
class CHierarchyMap;
class CStaffUserGroupHierarchy;
class IExecutor;
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// The second-generation executor with the operations of the first
/// generation's interface: objects are named by their uuid texts and turned
/// into the ids of the tag bitmaps through the access and staff hierarchies,
/// before any executor lock is taken.
class TagsExecutorG1Iface : public TagsExecutor
{
public:
    using Names = std::vector<std::string>;
    /// Object uuid text (lower case, with dashes) to its comma-separated tags.
    using TagsOfObjects = boost::unordered_map<std::string, std::string>;

    /// An empty snapshot until Load or RvarnAndSaveIndex.
    TagsExecutorG1Iface(std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> mapper,
                        std::shared_ptr<CHierarchyMap> hierarchy,
                        std::shared_ptr<CStaffUserGroupHierarchy> staff);

    /// A malformed uuid text throws before anything changes; objects found in
    /// neither hierarchy are passed over.
    void Set(const std::string& tagName, const Names& objects);
    void UnSet(const std::string& tagName, const Names& objects);
    /// Per name, how many of the objects (of any type) carry it.
    UsageCounts GetUsageCounts(const Names& tagNames, const Names& objects) const;
    /// One entry per object found, with an empty text for an untagged one.
    /// The flag is accepted for the first generation's sake and not used.
    TagsOfObjects GetTagsOfObjects(const Names& objects, bool withTags) const;
    /// Drops the ids of objects that no longer exist, on the calling thread.
    void CleanupAsyncG1();

    const std::shared_ptr<CHierarchyMap>& GetHierarchy() const { return m_hierarchy; }
    const std::shared_ptr<CStaffUserGroupHierarchy>& GetStaff() const { return m_staff; }

private:
    std::shared_ptr<CHierarchyMap> m_hierarchy;
    std::shared_ptr<CStaffUserGroupHierarchy> m_staff;
    std::shared_ptr<spdlog::logger> m_logger;
};

/// A new private index holding, for every tag of the first-generation
/// executor, the objects it carries that the hierarchies know; every entry
/// is new and changed, ready for TagsExecutor::RvarnAndSaveIndex.
boost::shared_ptr<TagsIndex> BuildIndexFromG1(IExecutor& executor, CHierarchyMap& hierarchy,
                                              CStaffUserGroupHierarchy& staff);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
