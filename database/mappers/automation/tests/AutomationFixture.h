#pragma once
// The fixture of the automation store's tests: an installed database per
// test program, seeded with a small tree, its computers, a dynamic group and
// two console users; the published access hierarchy over its working copy
// (its groups loaded by the groups store's mapper), the real change log, the
// management mapper and the target tracker over them, and an audit log that
// records what the mappers write.
//
//   All ── Office (pc1, pc2)
//       ├─ Lab (pc3)
//       └─ [Windows] (dynamic group)
//
// The admin reads, uses and writes everything; the reader reads everything
// and may neither use nor write.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/ClientTriggerTargetTrackerMapper.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "kernel/testing/RecordingAuditLog.h"

namespace Brix::Testing
{

/// The uuid text whose last twelve digits are the number.
std::string AutomationUuid(int number);

inline const std::string kAutomationAll = "00000000-0000-0000-7001-000000000001";
inline const std::string kAutomationOffice = AutomationUuid(3);
inline const std::string kAutomationLab = AutomationUuid(4);
inline const std::string kAutomationWindows = AutomationUuid(5);
inline const std::string kAutomationPc1 = AutomationUuid(101);
inline const std::string kAutomationPc2 = AutomationUuid(102);
inline const std::string kAutomationPc3 = AutomationUuid(103);
inline const std::string kAutomationAdmin = AutomationUuid(1);
inline const std::string kAutomationReader = AutomationUuid(2);
inline const std::string kAutomationSystemUser = "00000000-0000-0000-7002-000000000001";
/// The guard of every seeded object's change-log row.
inline constexpr long long kAutomationSeedGuard = 5;

class CAutomationMapperTest : public testing::Test
{
protected:
    using Mapper = Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationManagementMapper;
    using Tracker = Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationClientTriggerTargetTrackerMapper;
    using GroupsMapper = Brix::Database::Common::DAL::OdbcOtl::Server::CStaticGroupsManagementMapper;
    using HierarchyMap = Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;
    using ChangesMapper = Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    /// Empties the automation, group, computer, security and change-log
    /// tables, seeds the tree and makes a fresh hierarchy, change log and
    /// mappers.
    void SetUp() override;
    void TearDown() override;

    /// New mappers over a new published hierarchy, as a restarted server has
    /// them: everything they know comes from the database.
    void Restart();

    /// The rows of a query on a connection of its own (what is committed),
    /// fields joined by "|", rows by ";".
    static std::string Committed(const std::string& sql);
    /// The uuid as the binary literal of its 16 bytes.
    static std::string Bytes(const std::string& uuid);

    static CPooledScratchDatabase* s_db;
    std::unique_ptr<ChangesMapper> m_changes;
    std::shared_ptr<HierarchyMap> m_hierarchy;
    std::shared_ptr<GroupsMapper> m_groups;
    std::shared_ptr<Mapper> m_mapper;
    std::shared_ptr<Tracker> m_tracker;
    CRecordingAuditLog m_audit;
};

}  // namespace Brix::Testing
