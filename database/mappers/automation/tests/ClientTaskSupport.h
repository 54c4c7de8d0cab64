#pragma once
// What the client task tests share: a scan task's configuration, the rows of
// a client trigger written through the records, and committed snapshots of
// the client-side tables.

#include <memory>
#include <string>

#include "database/mappers/UserSecurity.h"
#include "database/mappers/automation/tests/AutomationFixture.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Testing
{

class CClientTaskTest : public CAutomationMapperTest
{
protected:
    using Configuration = Mapper::ClientTaskConfiguration;
    using Identification = Mapper::StaticObjectIdentification;

    /// Also empties the reference tables the fixture leaves, and has the
    /// security store follow the change log as the server does: it places
    /// new objects in their creator's home group and rebuilds the access
    /// list, so their creator holds his rights on them.
    void SetUp() override;
    void TearDown() override;

    /// An on-demand scan of the targets.
    static Configuration Scan(const std::string& target, bool cleaning = true);
    static Mapper::StaticObjectData Data(const std::string& name, const std::string& description = {});

    /// A task the admin creates, with no references; its identification.
    Identification CreateTask(const std::string& name, const Configuration& configuration);
    /// An as-soon-as-possible trigger of the task on pc1, Office and Windows,
    /// made by the admin through the mapper with the targets applied at
    /// once; the trigger group's uuid.
    std::string WriteTrigger(const std::string& task);

    /// The client-side tables as committed, for before-and-after comparisons.
    static std::string Snapshot();

    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroupHierarchy> m_staff;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CUserSecurityComposite> m_userSecurity;
    /// Fills the staff hierarchy through its loaders.
    std::unique_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CUserGroupsManagementMapper> m_userGroups;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CSecurityManagementMapper> m_security;
};

}  // namespace Brix::Testing
