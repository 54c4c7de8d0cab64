#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/StaticObjectChangeListener.h"
#include "database/tags/management/interfaces/TagsManagementMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaffUserGroupHierarchy;
class CTagsManagement;
class CUserSecurity;

/// The tag requests through the tags management: checks the acting user's
/// read and use rights on every object a request changes, trims the tag
/// names, and asks the hierarchies which objects a user sees when none are
/// named. As a static-object change listener it drops the tags of removed
/// objects from both generations once the removing transaction commits (a
/// rolled-back removal keeps them). No lock of its own.
class CTagsManagementMapper : public Brix::Common::Database::ITagsManagementMapper,
                              public IStaticObjectChangeListener
{
public:
    /// The hierarchies are the builder's and outlive the mapper; the mapper
    /// shares the tags management with the builder.
    CTagsManagementMapper(DatabaseType databaseType,
                          std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                          std::shared_ptr<CUserSecurity> userSecurity, CHierarchyMap* hierarchy,
                          CStaffUserGroupHierarchy* staff, std::shared_ptr<CTagsManagement> tagsManagement);
    ~CTagsManagementMapper() override;

    std::int32_t GetMapperType() override;
    void Load() override;
    void AddTags(const std::string& user, const std::vector<std::string>& tags,
                 const Objects& objects) override;
    void RemoveTags(const std::string& user, const std::vector<std::string>& tags,
                    const Objects& objects) override;
    void GetTags(const Objects& objects, std::vector<std::string>& tags) override;
    void GetTagSuggestions(const std::string& user, const std::string& partialTag,
                           std::vector<std::string>& tags) override;
    void GetTagUsage(const std::string& user, const std::string& tag, TagUsages& usage) override;

    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override;

    const std::shared_ptr<CTagsManagement>& GetTagsManagement() const { return m_tagsManagement; }

    /// The name of the callback that carries a work's removed objects.
    static constexpr const char* kRemovedObjectsCallback = "CTagsManagementMapper::RemovedObjects";

private:
    /// The user's visible objects (uuid texts) by object type.
    using ObjectsByType = std::unordered_map<std::int32_t, std::vector<std::string>>;

    /// The distinct objects in order, each checked for read and use first.
    std::vector<std::string> AuthorizedObjects(const std::string& user, const Objects& objects);
    ObjectsByType VisibleObjects(const std::string& user) const;
    /// Moves the server tasks that are notifications into their own group.
    void SplitNotifications(ObjectsByType& visible);

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<CUserSecurity> m_userSecurity;
    CHierarchyMap* m_hierarchy;
    CStaffUserGroupHierarchy* m_staff;
    std::shared_ptr<CTagsManagement> m_tagsManagement;
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
