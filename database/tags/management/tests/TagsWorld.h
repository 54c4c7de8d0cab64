#pragma once

// An installed database with a group tree of three computers, two staff
// users and three console users, the hierarchies over it, the groups store,
// and the tags management with its mapper over the real tables of both tag
// store generations.

#include <memory>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/UserSecurity.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/staff/StaffUserGroupHierarchy.h"
#include "database/staff/testing/StaffDatabase.h"
#include "database/tags/management/TagsManagement.h"
#include "database/tags/management/TagsManagementMapper.h"

namespace Brix::Testing
{

namespace TagsServer = Brix::Database::Common::DAL::OdbcOtl::Server;

inline constexpr const char* kPc1 = "9d000000-0000-4000-8000-000000000101";
inline constexpr const char* kPc2 = "9d000000-0000-4000-8000-000000000102";
inline constexpr const char* kPc3 = "9d000000-0000-4000-8000-000000000103";
inline constexpr const char* kOfficeGroup = "9a000000-0000-4000-8000-000000000003";
/// Server tasks in the office group: a notification (subtype 7) and a task.
inline constexpr const char* kNotificationTask = "9d000000-0000-4000-8000-000000000301";
inline constexpr const char* kServerTask = "9d000000-0000-4000-8000-000000000302";
/// Reads, uses and writes every computer and staff user.
inline constexpr const char* kAdmin = "9e000000-0000-4000-8000-000000000001";
/// Reads every computer and staff user, uses none.
inline constexpr const char* kReader = "9e000000-0000-4000-8000-000000000002";
/// Sees nothing.
inline constexpr const char* kNobody = "9e000000-0000-4000-8000-000000000003";
/// Staff users 201 and 202.
std::string StaffUser(int id);

class CTagsWorld
{
public:
    explicit CTagsWorld(const std::string& prefix);

    /// Seeds the rows again, empties both tag stores and the tag keys, and
    /// makes new hierarchies, facade and mapper (not loaded).
    void Reset();
    /// A new facade and mapper over the same tables and hierarchies, as a
    /// restart makes them.
    void Restart();

    void SetKey(const std::string& key, const std::string& value);
    std::string Key(const std::string& key) const;
    std::string Query(const std::string& sql) const;

    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> keyValue;
    std::shared_ptr<TagsServer::CHierarchyMap> hierarchy;
    std::shared_ptr<TagsServer::CStaffUserGroupHierarchy> staff;
    std::shared_ptr<TagsServer::CUserSecurityComposite> security;
    std::unique_ptr<TagsServer::CStaticObjectChangesMapper> changes;
    std::shared_ptr<TagsServer::CStaticGroupsManagementMapper> groups;
    std::shared_ptr<TagsServer::CTagsManagement> tags;
    std::shared_ptr<TagsServer::CTagsManagementMapper> mapper;

    CStaffDatabase database;
};

}  // namespace Brix::Testing
