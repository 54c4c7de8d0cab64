#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "database/tags/blockstore/IExecutor.h"
#include "database/tags/g2/TagsExecutorG1Iface.h"

namespace spdlog
{
class logger;
}

namespace Brix::Common::Database
{
class ITagsMapper;
class ITagsG2DataMapper;
class IKeyValueAccessMapper;
}  // namespace Brix::Common::Database

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaffUserGroupHierarchy;

/// The one way into the tag store. At start-up it reads from the key/value
/// table which generation to load (the block store, the bitmap index or
/// both), migrates the block store into the index when the index holds no
/// valid data, and records the outcome; afterwards it sends writes to every
/// loaded generation (first, then second) and queries to the one that
/// answers them. When loading is switched off or fails, a null executor
/// keeps the server running with tags disabled.
///
/// No lock: the executors and the flag are set while the database starts and
/// only read afterwards; each executor guards its own data.
class CTagsManagement
{
public:
    using Names = IExecutor::Names;
    using TagCounts = IExecutor::TagCounts;
    using TagsOfObjects = IExecutor::TagsOfAttributes;
    using TagsList = TagsG2::TagsExecutor::TagsList;
    using ObjectsByType = TagsG2::TagsExecutor::ObjectsByType;

    static constexpr const char* kOverrideLoadModeKey = "tag_override_load_mode";
    static constexpr const char* kUseModeKey = "tags_use_mode";
    static constexpr const char* kDataValidKeyPrefix = "tags_data_valid_";

    CTagsManagement(std::shared_ptr<Brix::Common::Database::ITagsMapper> g1Mapper,
                    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> keyValueMapper,
                    std::shared_ptr<spdlog::logger> logger);
    ~CTagsManagement();

    void SetG1Mapper(std::shared_ptr<Brix::Common::Database::ITagsMapper> mapper);
    void SetG2Mappers(std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> mapper,
                      std::shared_ptr<CHierarchyMap> hierarchy,
                      std::shared_ptr<CStaffUserGroupHierarchy> staff);

    /// Loads the generations the keys name; a failure is logged and leaves
    /// the null executor in place.
    void Load();

    void CompactAsync();
    void CleanupAsync();
    /// First generation only: the second drops removed objects by id.
    void RemoveObjects(const Names& objects);
    /// Second generation only: removes the ids from every tag of their type.
    void RemoveObjectIdsG2(const TagsG2::IdsByType& ids);
    void Set(const std::string& tagName, const Names& objects);
    void UnSet(const std::string& tagName, const Names& objects);

    bool UseG2ForQueryTagsData() const;
    TagCounts GetUsageCounts(const Names& tagNames, const Names& objects);
    Names GetTagNames();
    TagsOfObjects GetTagsOfObjects(const Names& objects, bool withTags);
    /// First generation only; refused while the second answers queries.
    Names Query(const ExpressionPtr& expression);
    /// Second generation only; refused while the first answers queries.
    TagsList GetListG2(const std::vector<int>& ids);
    ObjectsByType QueryG2(const ExpressionPtr& expression);

    const std::shared_ptr<IExecutor>& GetExecutorG1() const { return m_executorG1; }
    const std::shared_ptr<TagsG2::TagsExecutorG1Iface>& GetExecutorG2() const { return m_executorG2; }

private:
    class Loader;
    friend class Loader;

    template <class G1Call, class G2Call>
    void RunBothG1AndG2(G1Call g1, G2Call g2);
    /// Whether the second generation answers; throws when neither can.
    bool QueriesOnG2() const;
    /// The first-generation executor for an operation that only it runs, or
    /// null when only the second generation is loaded.
    IExecutor* G1Only() const;

    std::shared_ptr<Brix::Common::Database::ITagsMapper> m_g1Mapper;
    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> m_keyValueMapper;
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<IExecutor> m_executorG1;
    std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> m_g2Mapper;
    std::shared_ptr<CHierarchyMap> m_hierarchy;
    std::shared_ptr<CStaffUserGroupHierarchy> m_staff;
    std::shared_ptr<TagsG2::TagsExecutorG1Iface> m_executorG2;
    bool m_useG2ForQueries = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
