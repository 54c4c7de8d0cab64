#pragma once

// The fixture of the mapper's operation tests: an installed database per
// test program with an access hierarchy of static groups, placed computers
// and two console users with their permission sets, a staff tree of groups
// and users with their object ids and change-log rows, and the mapper over
// both hierarchies with its listener subscribed to the real change log.
//
//   access:  All ── Office (PC1, PC2)
//                └─ Lab (PC3)
//   staff:   Staff ── Sales (Abe, Ann, Amy)
//                  └─ Support (Bob)
//
// The admin reads and uses the computers of Office and reads and writes all
// staff; the reader reads the computers of Office and the staff, and may
// neither use nor write anything.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/testing/LocalizedCode.h"

namespace Brix::Testing
{

/// The uuid text whose last twelve digits are the number.
std::string OpsUuid(int number);

inline const std::string kAdmin = OpsUuid(1);
inline const std::string kReader = OpsUuid(2);
inline const std::string kStaffRootGroup = "00000000-0000-0000-7021-000000000000";
inline const std::string kSales = OpsUuid(202);
inline const std::string kSupport = OpsUuid(203);
inline const std::string kAbe = OpsUuid(211);
inline const std::string kAnn = OpsUuid(212);
inline const std::string kAmy = OpsUuid(213);
inline const std::string kBob = OpsUuid(214);
inline const std::string kPc1 = OpsUuid(101);
inline const std::string kPc2 = OpsUuid(102);
inline const std::string kPc3 = OpsUuid(103);
/// Neither a staff object nor a computer.
inline const std::string kUnknown = OpsUuid(999);

/// The entries of an audit log, one text each: "<domain> <target> <action>
/// <detail>", the labels in hexadecimal and a uuid target as its text.
class CRecordingAuditLog : public Brix::Common::Module::IAuditLog
{
public:
    void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail) override;
    void AddLog(TextId, const std::string&, TextId, const std::ostringstream&) override { Unexpected(); }
    void AddLog(TextId, const std::string&, TextId, const std::string&, const std::string&) override
    {
        Unexpected();
    }
    void AddTargetToLastLog(const std::string&) override { Unexpected(); }
    void AddTargetToLastLog(const UuidBytes& target) override;
    void AddDetailToLastLog(const std::string& detail) override;
    void AddDetailToLastLog(const std::ostringstream&) override { Unexpected(); }
    void AddOccurredToLastLog(const UtcTime&) override { Unexpected(); }
    void AddChangeIdToLastLog(const std::string&) override { Unexpected(); }
    void AddChangeIdToLastLog(const UuidBytes&) override { Unexpected(); }
    void AddUserToLastLog(const std::string&) override { Unexpected(); }
    void SetLogFailuresOnly() override { Unexpected(); }

    std::vector<std::string> entries;

private:
    static void Unexpected() { ADD_FAILURE() << "an audit call the mapper does not make"; }
};

class CMapperOperationsTest : public testing::Test
{
protected:
    using Mapper = Brix::Database::Common::DAL::OdbcOtl::Server::CUserGroupsManagementMapper;
    using Identification = Mapper::StaticObjectIdentification;
    using StaticObjectIdentification = Mapper::StaticObjectIdentification;
    using StaticObjectData = Mapper::StaticObjectData;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    /// The rows of a query on a connection of its own: what is committed.
    static std::string Committed(const std::string& sql);
    /// The uuid as the literal of its 16 bytes.
    static std::string Bytes(const std::string& uuid);
    /// Relations as "<user number> <computer number>" pairs, ordered.
    static std::string Relations();
    /// Seeds a relation of the staff user to the computer, with its change-log row.
    static void Relate(const std::string& user, const std::string& computer);
    /// The staff users' names in the table, ordered.
    static std::string UserRows();
    /// The change-log operations of one object type, "<operation>" each in order of the object.
    static std::string Changes(int objectType);

    static Identification Id(const std::string& uuid, std::int64_t guard = -1);
    static StaticObjectData Data(const std::string& name, const std::string& description = {});
    static std::vector<Mapper::Uuid> Uuids(const std::vector<std::string>& texts);

    static CPooledScratchDatabase* s_db;
    /// Made anew by SetUp, with the mapper as its one listener.
    std::unique_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper> m_changes;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap> m_groups;
    std::unique_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CStaffUserGroupHierarchy> m_staff;
    std::shared_ptr<Mapper> m_mapper;
    CRecordingAuditLog m_audit;
};

}  // namespace Brix::Testing
