#pragma once

// The fixture of the staff users and groups mapper's tests: an installed
// database per test program with a seeded staff tree and console users, the
// real change log, an access hierarchy map and the mapper over them, whose
// loader fills the staff hierarchy from the database.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/staff/testing/StaffDatabase.h"

namespace Brix::Testing
{

class CUserGroupsMapperTest : public testing::Test
{
protected:
    using Mapper = Brix::Database::Common::DAL::OdbcOtl::Server::CUserGroupsManagementMapper;
    using Hierarchy = Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroupHierarchy;

    static void SetUpTestSuite() { s_db = new CStaffDatabase("brixusergroups"); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    /// Empties the staff tables and the change log, then installs the
    /// console users' loader and the mapper (and with it the tree's loader).
    void SetUp() override;
    void TearDown() override;

    /// A staff group or user row with its change-log entry (guard 1).
    void AddGroup(const std::string& uuid, const std::string& parent, std::int32_t id,
                  const std::string& name);
    void AddUser(const std::string& uuid, const std::string& parent, std::int32_t id, const std::string& name,
                 const std::string& sid = {});
    static void Guard(const std::string& uuid, std::int32_t objectType, long long guard);
    /// The rows of a query on a connection of its own: what is committed.
    static std::string Committed(const std::string& sql);
    /// The uuid as the literal of its 16 bytes.
    static std::string Bytes(const std::string& uuid);

    static CStaffDatabase* s_db;
    Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper m_changes;
    Hierarchy m_hierarchy{kStaffRoot, spdlog::default_logger()};
    Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap m_groups{nullptr, spdlog::default_logger()};
    std::unique_ptr<Mapper> m_mapper;
};

}  // namespace Brix::Testing
