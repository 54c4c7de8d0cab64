#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "database/hierarchy/CaseInsensitiveLess.h"
#include "database/hierarchy/Computer.h"
#include "database/hierarchy/DynamicGroupTemplate.h"
#include "database/hierarchy/Group.h"
#include "database/mappers/GroupHierarchyBase.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The in-memory picture of the static group tree: every static and dynamic
/// group, every computer with the group that holds it, every dynamic group
/// template and the access data of every console user, from which it answers
/// what a user may read, use and write. The database module makes two: the
/// working copy, on which exclusive modifications work, and the published
/// map over it, which every reader asks. Changes reach the published map when
/// the modifying transaction commits.
class CHierarchyMap : public CGroupHierarchyBase<CGroup, CComputer, CDynamicGroupTemplate>
{
public:
    class CUniqueModifier;
    class CCommiter;
    class CAclBuilder;
    struct CExportedGroupInPreOrder;

    using ComputersByName = std::multimap<std::string, std::shared_ptr<CComputer>, CCaseInsensitiveLess>;

    static constexpr const char* kRootStaticGroup = "00000000-0000-0000-7001-000000000001";

    /// `workingCopy` is empty for the working copy itself.
    CHierarchyMap(std::shared_ptr<CHierarchyMap> workingCopy, std::shared_ptr<spdlog::logger> logger);
    CHierarchyMap(const CHierarchyMap&) = delete;
    CHierarchyMap& operator=(const CHierarchyMap&) = delete;
    ~CHierarchyMap() override;

    // ---- Life cycle and indexes ----

    void AddMember(const std::shared_ptr<CComputer>& computer) override;
    void EraseMember(const Uuid& uuid) override;
    void OnMembersLoaded() override;
    /// Sets the limit on this map and on every map reached through
    /// `workingCopy`, one lock at a time.
    void SetComputerLimit(std::int32_t limit);
    void SetRunningOperation(const std::string& name, bool priority);
    /// The running operation's name; `priority` receives its flag (false
    /// when none runs).
    std::string GetRunningOperation(bool& priority);
    /// True for a dynamic group type, false for a static one; throws for
    /// any other type.
    static bool IsDynamic(std::int32_t objectType);

    // ---- Group edits on a map (used by the modifier) ----


    // ---- Queries on the published map ----


    // ---- Per-user listings and group paths ----


    // ---- Look-ups on the published map ----


    // ---- Home group ----


    // ---- Authorization ----

    /// May the user read / use / write the object: decided under the map's
    /// lock from the published rights.
    bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                          bool write) override;


    // ---- Access list look-ups ----


    // ---- Access list rebuild requests ----


    std::int32_t computerLimit = 1000000;
    std::shared_ptr<CHierarchyMap> workingCopy;
    std::mutex runningOperationMutex;
    std::string runningOperation;
    bool runningOperationHasPriority = false;
    std::mutex changeCallbackMutex;
    std::function<void()> changeCallback;
    ComputersByName computersByName;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
