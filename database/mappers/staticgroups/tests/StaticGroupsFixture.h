#pragma once

// The fixture of the static groups mapper's tests: an installed database per
// test program, seeded with a static group tree, its computers and three
// console users with their permission sets; the published access hierarchy
// over its working copy, the real change log and the mapper over them (whose
// constructor installs its loaders into the hierarchy), and an audit log
// that records what the mapper writes.
//
//   All ── Office (pc1, pc2)
//       ├─ Lab (pc3)
//       └─ Lost and found
//
// The admin reads, uses and writes everything; the reader reads everything
// and may neither use nor write; the officer reads everything and writes
// only in Office; the guest reads Lab and nothing else. Every seeded group and computer has its object id and
// a change-log row with guard kSeedGuard and version 1.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "kernel/testing/RecordingAuditLog.h"

namespace Brix::Testing
{

/// The uuid text whose last twelve digits are the number.
std::string GroupsUuid(int number);

inline const std::string kAllGroup = "00000000-0000-0000-7001-000000000001";
inline const std::string kLostGroup = "00000000-0000-0000-7001-000000000002";
inline const std::string kOffice = GroupsUuid(3);
inline const std::string kLab = GroupsUuid(4);
inline const std::string kPc1 = GroupsUuid(101);
inline const std::string kPc2 = GroupsUuid(102);
inline const std::string kPc3 = GroupsUuid(103);
inline const std::string kAdmin = GroupsUuid(1);
inline const std::string kReader = GroupsUuid(2);
inline const std::string kOfficer = GroupsUuid(5);
inline const std::string kGuest = GroupsUuid(6);
/// Neither a group nor a computer.
inline const std::string kUnknownObject = GroupsUuid(999);
/// The guard of every seeded object's change-log row.
inline constexpr long long kSeedGuard = 5;

class CStaticGroupsMapperTest : public testing::Test
{
protected:
    using Mapper = Brix::Database::Common::DAL::OdbcOtl::Server::CStaticGroupsManagementMapper;
    using HierarchyMap = Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;
    using StaticObjectData = Brix::Common::DataDefinition::StaticObject::StaticObjectData;
    using StaticObjectIdentification = Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    /// Empties the group, computer, security and change-log tables, seeds the
    /// tree, and makes a fresh hierarchy, change log and mapper over it.
    void SetUp() override;
    void TearDown() override;

    /// A new mapper over a new published hierarchy, as a restarted server
    /// has it: everything it knows comes from the database.
    void Restart();
    /// Stores the dynamic group "Dyn" (uuid GroupsUuid(50)) in Office and
    /// restarts, so that the hierarchy holds it.
    void AddDynamicGroup();

    static Uuid MakeUuid(const std::string& text);
    static StaticObjectData Data(const std::string& name, const std::string& description = {});
    static StaticObjectIdentification Identification(const std::string& uuid, long long guard);
    /// The identification of a seeded object with its seed guard.
    static StaticObjectIdentification Seeded(const std::string& uuid)
    {
        return Identification(uuid, kSeedGuard);
    }

    /// The rows of a query on a connection of its own (what is committed),
    /// fields joined by "|", rows by ";".
    static std::string Committed(const std::string& sql);
    /// The uuid as the binary literal of its 16 bytes.
    static std::string Bytes(const std::string& uuid);
    /// "<guard> <version>" of the object's change-log row; "" without one.
    static std::string ChangeRow(const std::string& uuid);
    /// The text of what the call threw, with " (0x<code>)" for a localized
    /// exception; empty when it threw nothing.
    static std::string Failure(const std::function<void()>& call);

    static CPooledScratchDatabase* s_db;
    std::unique_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper> m_changes;
    std::shared_ptr<HierarchyMap> m_hierarchy;
    std::shared_ptr<Mapper> m_mapper;
    CRecordingAuditLog m_audit;
};

}  // namespace Brix::Testing
