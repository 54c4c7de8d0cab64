#pragma once

// The fixture of the security store mapper's tests: an installed database per
// test program, seeded anew for every test with an access group tree, the
// built-in administrator and one plain console user with their security
// groups and permission sets (each object with its object id and change-log
// row, so records load with guards), both hierarchies over it with their
// composite, the real change log with the mapper as listener, and the mapper.
//
//   access groups:   All ── Office
//                       └─ Lab
//   Administrator ── Administrators ── Administrator set: every access type
//                                      with read, use and write, on All and
//                                      on the staff root group
//   operator      ── Operators      ── Operator set: reads and uses groups and
//                                      computers, reads permission sets, in
//                                      Office only
//
// Users, security groups and permission sets are placed in All. Both users
// are native with a password made per test program (never written anywhere).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/staff/StaffUserGroupHierarchy.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/testing/LocalizedCode.h"
#include "kernel/testing/LogCapture.h"

namespace Brix::Testing
{

/// The uuid text of a fixture object: the number in the last twelve digits.
std::string SecurityUuid(int number);

inline const std::string kRootGroup = "00000000-0000-0000-7001-000000000001";
inline const std::string kNoHomeGroup = "00000000-0000-0000-7001-000000000000";
inline const std::string kOffice = SecurityUuid(2);
inline const std::string kLab = SecurityUuid(3);
inline const std::string kAdministrator = "00000000-0000-0000-7002-000000000002";
inline const std::string kOperator = SecurityUuid(12);
inline const std::string kAdministratorsGroup = SecurityUuid(21);
inline const std::string kOperatorsGroup = SecurityUuid(22);
inline const std::string kAdministratorSet = "00000000-0000-0000-7009-000000000002";
inline const std::string kOperatorSet = SecurityUuid(32);
inline const std::string kStaffRoot = "00000000-0000-0000-7021-000000000000";
/// The relations of the seed: Administrator in Administrators, operator in
/// Operators; Administrator set to Administrators, Operator set to Operators.
extern const std::string kAdministratorMembership;
extern const std::string kOperatorMembership;
extern const std::string kAdministratorAssignment;
extern const std::string kOperatorAssignment;
/// Object ids of the seeded objects.
inline constexpr std::int32_t kRootGroupId = 1;
inline constexpr std::int32_t kOfficeId = 2;
inline constexpr std::int32_t kLabId = 3;
inline constexpr std::int32_t kAdministratorId = 11;
inline constexpr std::int32_t kOperatorId = 12;
inline constexpr std::int32_t kAdministratorsGroupId = 21;
inline constexpr std::int32_t kOperatorsGroupId = 22;
inline constexpr std::int32_t kAdministratorSetId = 31;
inline constexpr std::int32_t kOperatorSetId = 32;
/// Every seeded object's change-log row carries this guard.
inline constexpr std::int64_t kSeedGuard = 5;

/// Records every call it gets, in order, as text, and keeps the entries the
/// calls make. Like the module's audit log, a change of the last entry
/// without one throws "<operation>: There is no last log".
class CRecordingAuditLog : public Brix::Common::Module::IAuditLog
{
public:
    struct Entry
    {
        TextId domain = 0;
        TextId action = 0;
        std::string target;
        std::string detail;
        std::string user;
        std::string changeId;
    };

    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail) override;
    void AddLog(TextId domain, const std::string& target, TextId action,
                const std::ostringstream& detail) override;
    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail,
                const std::string& user) override;
    void AddTargetToLastLog(const std::string& target) override;
    void AddTargetToLastLog(const UuidBytes& target) override;
    void AddDetailToLastLog(const std::string& detail) override;
    void AddDetailToLastLog(const std::ostringstream& detail) override;
    void AddOccurredToLastLog(const UtcTime& occurred) override;
    void AddChangeIdToLastLog(const std::string& changeId) override;
    void AddChangeIdToLastLog(const UuidBytes& changeId) override;
    void AddUserToLastLog(const std::string& user) override;
    void SetLogFailuresOnly() override;

    /// Each entry as "0x<domain> <target or -> 0x<action> <detail>", with
    /// " user=<user>" when one was set.
    std::vector<std::string> Texts() const;
    /// Everything in one text, for checks that a secret appears nowhere.
    std::string AllText() const;
    void Clear();

    /// One text per call, its name first.
    std::vector<std::string> calls;
    std::vector<Entry> entries;
    bool failuresOnly = false;

private:
    Entry& Last(const char* operation);
};

class CSecurityMapperTest : public testing::Test
{
protected:
    using Mapper = Brix::Database::Common::DAL::OdbcOtl::Server::CSecurityManagementMapper;
    using Identification = Mapper::StaticObjectIdentification;
    using StaticObjectData = Mapper::StaticObjectData;
    using HierarchyMap = Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;
    using StaffHierarchy = Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroupHierarchy;
    using ChangesMapper = Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    /// Empties the tables, seeds them, and makes the hierarchies, the change
    /// log and the mapper anew, the access lists built for both users.
    void SetUp() override;
    /// Fails the test when the audit log or a trace line written during it
    /// holds a seeded user's password, or his key or salt in Base64 or
    /// hexadecimal.
    void TearDown() override;

    /// The rows of a query on a connection of its own: what is committed.
    static std::string Committed(const std::string& sql);
    /// Runs statements on a connection of their own and commits.
    static void Execute(const std::string& sql);
    /// The uuid as the literal of its 16 bytes.
    static std::string Bytes(const std::string& uuid);
    static Identification Id(const std::string& uuid, std::int64_t guard = -1);
    static StaticObjectData Data(const std::string& name, const std::string& description = {});
    static Mapper::Uuid ProtoUuid(const std::string& text);

    /// A password of 24 characters (upper and lower case letters, digits and
    /// signs) from the secure random source, new for every call.
    static std::string RandomPassword();
    /// The passwords of the seeded users for this test program's run.
    static const std::string& AdministratorPassword();
    static const std::string& OperatorPassword();

    /// The failure kind of the refused log-in; empty when the call does not
    /// fail so.
    template <class Call>
    static std::optional<std::int32_t> FailureKind(Call call)
    {
        try
        {
            call();
        }
        catch (const Brix::Common::Security::CUserAuthenticationException& e)
        {
            return e.GetReason();
        }
        return std::nullopt;
    }

    static CPooledScratchDatabase* s_db;

    /// The published access hierarchy over its working copy, as the server
    /// keeps them.
    std::shared_ptr<HierarchyMap> m_groups;
    std::shared_ptr<StaffHierarchy> m_staff;
    /// Over the access hierarchy, then the staff hierarchy.
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CUserSecurityComposite> m_userSecurity;
    std::unique_ptr<ChangesMapper> m_changes;
    /// Loads the staff tree, as it does in the server.
    std::unique_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CUserGroupsManagementMapper> m_userGroups;
    /// The change log's one listener.
    std::shared_ptr<Mapper> m_mapper;
    CRecordingAuditLog m_audit;
    std::unique_ptr<CLogCapture> m_log;
};

}  // namespace Brix::Testing
