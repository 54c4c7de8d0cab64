#pragma once

// The access visibility fixture of the access hierarchy's test support, built
// through the security store's mapper: the group tree, computers, dynamic
// groups, templates and report placements are seeded as the hierarchy's own
// test seeds them, and so is the system user with his own security group and
// permission set, with which every other change is made; the console users,
// their groups, the mapped domain group, the permission sets and their grants
// are made by the mapper's operations, every other placed object is placed by
// the mapper's change registration, and all of them are moved into their
// fixture groups by the mapper's placement operation (a native user's own
// group moves with him). The users who work with
// the console get their security contexts from the mapper: by user uuid, by
// password log-in or by domain log-in. The fixture's names are then rebound to
// the uuids and ids the mapper made (data/visibility-mapper.txt names the
// objects the mapper adds).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/testing/VisibilityFixture.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Testing
{

class CMapperVisibilityWorld
{
public:
    using Mapper = Brix::Database::Common::DAL::OdbcOtl::Server::CSecurityManagementMapper;
    using HierarchyMap = Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;
    using StaffHierarchy = Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroupHierarchy;
    using ChangesMapper = Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper;
    using UserContextPtr = Mapper::UserContextPtr;

    /// The uuid text of the system user, who makes every change.
    static constexpr const char* kSystemUser = "00000000-0000-0000-7002-000000000001";

    /// Builds the whole world in a scratch database named after the prefix.
    explicit CMapperVisibilityWorld(const std::string& databasePrefix);
    ~CMapperVisibilityWorld();
    CMapperVisibilityWorld(const CMapperVisibilityWorld&) = delete;
    CMapperVisibilityWorld& operator=(const CMapperVisibilityWorld&) = delete;

    /// The rows of tbl_objects_acl as committed, one line each, named by the
    /// fixture.
    std::vector<std::string> ReadAcl();
    /// The security context of a fixture user; users who never log in have
    /// one that the mapper made without registering them.
    const UserContextPtr& Context(const std::string& user) const;
    Mapper::Uuid ProtoUuid(const std::string& name) const;
    /// A prepare function for users without a second factor.
    static Mapper::TwoFactorPrepare NoSecondFactor();

    CVisibilityFixture fixture;
    CPooledScratchDatabase database;
    /// The published access hierarchy over its working copy, as the server
    /// keeps them.
    std::shared_ptr<HierarchyMap> groups;
    std::shared_ptr<StaffHierarchy> staff;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CUserSecurityComposite> userSecurity;
    std::unique_ptr<ChangesMapper> changes;
    /// Loads the staff tree, as it does in the server.
    std::unique_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CUserGroupsManagementMapper> userGroups;
    std::shared_ptr<Mapper> mapper;
    Mapper::TwoFactorHolder twoFactor;
    std::map<std::string, UserContextPtr> contexts;

private:
    void Seed();
    void MakeHierarchiesAndMapper();
    void PlaceObjectsOfOtherStores();
    void MakeSecurityObjects();
    void MoveIntoFixtureGroups();
    void LogIn();

    /// The object id the change log gave the uuid.
    std::int32_t ObjectId(const std::string& uuid);
    /// The uuid text of the native user's own security group.
    std::string OwnGroupOf(const std::string& user);
    void Rebind(const std::string& name, const std::string& uuid);
    /// Moves the named objects that lie elsewhere into the named group.
    void Move(const std::vector<std::string>& objects, const std::string& group);

    std::map<std::string, std::string> m_passwords;
};

}  // namespace Brix::Testing
