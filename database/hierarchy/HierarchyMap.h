#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/hierarchy/CaseInsensitiveLess.h"
#include "database/hierarchy/Computer.h"
#include "database/hierarchy/DynamicGroupTemplate.h"
#include "database/hierarchy/Group.h"
#include "database/hierarchy/TableReleaser.h"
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

    /// Files the group under its uuid (an entry already there stays) and
    /// among the children of its parent, by uuid and by id.
    void AddGroupToIndices(const std::shared_ptr<CGroup>& group);
    /// Takes the group of this uuid out of `groups` and out of the two child
    /// indexes; an unknown uuid changes nothing.
    void EraseGroupFromIndices(const Uuid& uuid);
    /// Puts the record in place of the stored group of its uuid in all three
    /// indexes, keeping its place among its siblings; the record must have
    /// the stored group's parent.
    void ReplaceGroupInIndices(const std::shared_ptr<CGroup>& group);

    // ---- Queries on the published map ----

    /// One exported static group.
    struct CExportedGroupInPreOrder
    {
        Uuid uuid{};
        std::string name;
        std::string comment;
        std::optional<Uuid> parentUuid;
        bool isStatic = true;
    };

    /// A dynamic group's template and the template's object version.
    struct CTemplateReference
    {
        Uuid templateUuid{};
        std::int32_t objectVersion = 0;
    };

    /// Replaces `result` with the ids of the computers that the user may read
    /// directly in the group, or anywhere below it when `recursive`. The
    /// caller holds `hierarchyMutex`.
    void GetComputersByParentInternal(const std::string& user, const Uuid& group, bool recursive,
                                      std::vector<std::int32_t>& result);
    void GetComputersByParent(const std::string& user, const std::string& group, bool recursive,
                              std::vector<std::int32_t>& result);
    /// What a caller needs to evaluate a dynamic group: the group and its
    /// dynamic ancestors (innermost first), their templates in the same order
    /// and the computers the user may read below the nearest static ancestor.
    void GetComputersByDynamicGroup(const std::string& user, const std::string& group,
                                    std::vector<std::int32_t>& dynamicGroupIds,
                                    std::vector<std::int32_t>& computerIds,
                                    std::vector<CTemplateReference>& templates);
    /// One line per readable computer: its group path and name separated by
    /// backslashes, with `withUuids` ";" and its uuid, ended by CR LF.
    std::string ExportComputers(const std::string& user, const std::string& group, bool recursive,
                                bool withUuids);
    /// The readable static groups of the group (and below it when
    /// `recursive`), every group after its parent; the root and the lost and
    /// found groups are never listed.
    std::vector<std::shared_ptr<CExportedGroupInPreOrder>> ExportGroups(const std::string& user,
                                                                        const std::string& group,
                                                                        bool recursive);
    /// Replaces `result` with the ids of the group (and of every group below
    /// it when `recursive`) that the user may read. The caller holds
    /// `hierarchyMutex`.
    void GetGroupsByParentInternal(const std::string& user, const Uuid& group, bool recursive,
                                   std::vector<std::int32_t>& result);

    // ---- Per-user listings and group paths ----

    /// Object type → uuid texts of objects.
    using ObjectUuidsByType = std::unordered_map<std::int32_t, std::vector<std::string>>;
    /// Object type → ids of objects.
    using ObjectIdsByType = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;
    /// Computer uuid text → computer id.
    using ComputerIdsByUuidText = std::unordered_map<std::string, std::int32_t>;

    /// The ids of the groups on the computer's path that the user may read,
    /// innermost first; `computerId` receives the computer's id.
    std::vector<std::int32_t> GetGroupPathByComputerInternal(const std::string& user,
                                                             const std::string& computer,
                                                             std::int32_t& computerId);
    /// Replaces `result` with the readable ids of the dynamic groups whose
    /// parent is one of `parents` (and of the groups below them when
    /// `recursive`).
    void GetDynamicGroupIdsByParents(const std::string& user, const std::vector<std::int32_t>& parents,
                                     bool recursive, std::vector<std::int32_t>& result);
    /// Appends every object the user may read: the readable rows of his
    /// access list under their object types and the readable computers of
    /// the whole tree under the computer type.
    void GetReadableObjectsOfUser(const std::string& user, ObjectUuidsByType& result);
    void GetReadableObjectIdsOfUser(const std::string& user, ObjectIdsByType& result);
    /// The same listings under the names the tags store uses.
    void CollectVisibleObjectUuids(const std::string& user, ObjectUuidsByType& result)
    {
        GetReadableObjectsOfUser(user, result);
    }
    void CollectVisibleObjectIds(const std::string& user, ObjectIdsByType& result)
    {
        GetReadableObjectIdsOfUser(user, result);
    }
    /// Adds the computers in and below the group that the user may read; a
    /// key already present is kept. The caller holds `hierarchyMutex`.
    void CollectReadableComputers(const std::string& user, const Uuid& group, ComputerIdsByUuidText& result);

    // ---- Look-ups on the published map ----

    /// The computer's name; empty when unknown. Never throws: errors are
    /// logged.
    std::string GetComputerName(const std::string& computer);
    /// Never throws: errors are logged and answered false.
    bool ComputerExists(const std::string& computer);
    /// The uuid text of the static group that holds the computer; empty
    /// when unknown. Never throws: errors are logged and answered empty.
    std::string GetComputerParentGroup(const std::string& computer);
    /// Adds to `missing` every text that names no computer. Never throws: an
    /// error is logged and ends the walk.
    void ComputersExist(const std::set<std::string>& computers, std::set<std::string>& missing);
    /// Appends the id of each computer of the input in order, and each input
    /// that names no computer to `notFound`.
    void GetIdsByUuids(const std::vector<std::string>& computers, std::vector<std::int32_t>& ids,
                       std::vector<std::string>& notFound);
    void GetIdsByUuids(const std::vector<Uuid>& computers, std::vector<std::int32_t>& ids,
                       std::vector<Uuid>& notFound);
    /// The same look-up under the name the tags store uses.
    void ResolveComputerIds(const std::vector<Uuid>& computers, std::vector<std::int32_t>& ids,
                            std::vector<Uuid>& notFound)
    {
        GetIdsByUuids(computers, ids, notFound);
    }
    /// Appends the uuid texts and names of the computer's group and of each
    /// ancestor up to the root, innermost first.
    void GetGroupPathByComputerUuid(const std::string& computer, std::vector<std::string>& groupUuids,
                                    std::vector<std::string>& groupNames);
    /// The same; the user is not used.
    void GetGroupPathByComputerUuid(const std::string& computer, const std::string& user,
                                    std::vector<std::string>& groupUuids,
                                    std::vector<std::string>& groupNames);
    /// Copies of the stored records, owned by the caller; empty when unknown.
    std::shared_ptr<CGroup> GetGroupByUuidText(const std::string& group);
    std::shared_ptr<CGroup> GetGroup(const Uuid& group);
    std::shared_ptr<CComputer> GetComputer(const std::string& computer);
    std::shared_ptr<CComputer> GetComputer(const Uuid& computer);

    // ---- Home group ----

    /// The group in which the user's new objects are placed: his explicit
    /// home group, else the group where a qualifying right (by the three
    /// level flags) on a governing access type is held, preferring the group
    /// with most qualifying rights; empty when none qualifies. Takes no lock.
    static std::string GetHomeGroupInternal(const CUser& user,
                                            const CStaticObjectTypeIdentifierTable& catalogue,
                                            const std::optional<std::string>& accessType,
                                            const std::optional<std::int32_t>& objectType,
                                            const std::optional<std::int32_t>& objectSubtype, bool read,
                                            bool use, bool write);
    /// GetHomeGroupInternal asked with write only, then use only, then read
    /// only; the first non-empty answer.
    static std::string GetStrongestHomeGroup(const CUser& user,
                                             const CStaticObjectTypeIdentifierTable& catalogue,
                                             const std::optional<std::string>& accessType,
                                             const std::optional<std::int32_t>& objectType,
                                             const std::optional<std::int32_t>& objectSubtype);
    /// GetStrongestHomeGroup for a user of this map; an unknown user throws
    /// CSecurityException. The caller holds the map.
    std::string FindHomeGroup(const std::string& user, const std::optional<std::string>& accessType,
                              const std::optional<std::int32_t>& objectType,
                              const std::optional<std::int32_t>& objectSubtype) const;
    /// FindHomeGroup under the map's lock.
    std::string GetHomeGroup(const std::string& user, const std::optional<std::string>& accessType,
                             const std::optional<std::int32_t>& objectType,
                             const std::optional<std::int32_t>& objectSubtype) override;
    /// Inside a transaction that holds the working copy (its access list
    /// builder is registered), answered from the working copy without a
    /// lock; otherwise from the published map.
    std::string GetHomeGroup(CTransactionWork& work, const std::string& user,
                             const std::optional<std::string>& accessType,
                             const std::optional<std::int32_t>& objectType,
                             const std::optional<std::int32_t>& objectSubtype);

    // ---- Authorization ----

    /// One right asked for in a permission set: a group (the set applies
    /// there) or an access type, with the access 1 read, 5 use, 2 write.
    struct CAccessRightRequest
    {
        std::string object;
        std::int32_t access = 0;
    };
    /// An asked access type that no group of the user decides, with its
    /// level (1 read, 2 use, 3 write).
    struct CUnresolvedRight
    {
        std::string accessType;
        std::int32_t level = 0;
        bool operator==(const CUnresolvedRight&) const = default;
    };

    /// May the user read / use / write the object (the highest flag asked
    /// decides): answered under the map's lock from the published rights
    /// and access list, without loading anything from the database. An
    /// unknown user throws CSecurityException.
    bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                          bool write) override;
    /// The decision itself; the caller holds the map (its lock, a unique
    /// modifier or an access list builder).
    bool IsUserAuthorizedInternal(const std::string& user, const std::string& object, bool read, bool use,
                                  bool write) const;
    /// Inside a transaction that holds the working copy (its access list
    /// builder is registered) objects created in it pass and the rest is
    /// decided on the working copy without a lock; otherwise on the
    /// published map.
    bool IsUserAuthorized(CTransactionWork& work, const std::string& user, const std::string& object,
                          bool read, bool use, bool write);
    /// IsUserAuthorized that throws CSecurityException "AuthorizeUser: User
    /// <user> is not authorized to access object <object> for:" with the
    /// asked rights when it answers no.
    void AuthorizeUser(const std::string& user, const std::string& object, bool read, bool use, bool write);
    void AuthorizeUser(const std::string& user, const char* object, bool read, bool use, bool write);
    /// The same for an object given by its 16 bytes, named in the refusal by
    /// its lower-case text.
    void AuthorizeUser(const std::string& user, const Uuid& object, bool read, bool use, bool write);
    /// The check of an object kind: the user passes with the right on the
    /// access object of the type's subtype (server tasks 40, client tasks 50
    /// and server triggers 60 with a subtype of 0 or more have one) or on the
    /// domain; otherwise CSecurityException "AuthorizeUser: User <user> is
    /// not authorized to access object of type <type>, subtype <subtype> and
    /// domain <domain> for:" with the asked rights.
    void AuthorizeUser(const std::string& user, const std::string& domain, std::int32_t objectType,
                       std::int32_t objectSubtype, bool read, bool use, bool write);
    /// The access object of a subtype of server tasks, client tasks or server
    /// triggers; empty for other types and negative subtypes.
    static std::string SubtypeAccessObject(std::int32_t objectType, std::int32_t objectSubtype);
    /// The text of a refused authorization: `prefix`, "User <user> is not
    /// authorized to access object <object> for:" and " read", " use",
    /// " write" for the rights asked.
    static std::string RefusalText(const std::string& prefix, const std::string& user,
                                   const std::string& object, bool read, bool use, bool write);
    /// Throws CSecurityException unless the user holds write on some access
    /// type in the home group or above it; "no home group" always passes.
    /// The caller holds the map.
    void CheckHomeGroupInternal(const std::string& user, const std::string& homeGroup) const;
    /// Checks that the user may grant the asked rights of a permission set
    /// in every asked group: throws CSecurityException for a level he does
    /// not hold there; `unresolved` receives (per group) the access types
    /// that none of his rights decides, all of them when no group is asked.
    /// The caller holds the map.
    void CheckUserAccessRightsInternal(const std::string& user,
                                       const std::vector<CAccessRightRequest>& request,
                                       std::vector<CUnresolvedRight>& unresolved) const;

    // ---- Access list look-ups ----

    /// Adds (object id → uuid) for every given object the user may read by
    /// the access list; an id already present is kept.
    void GetReadableObjectIds(const std::string& user, const std::vector<Uuid>& objects,
                              std::unordered_map<std::int32_t, Uuid>& readable);
    /// Appends the id of every given object the user may read by the access
    /// list to the list of its object type. Texts match the lower-case
    /// canonical form only.
    void GetReadableObjectIdsByType(const std::string& user, const std::vector<std::string>& objects,
                                    std::unordered_map<std::int32_t, std::vector<std::int32_t>>& idsByType);
    void GetReadableObjectIdsByType(const std::string& user, const std::vector<Uuid>& objects,
                                    std::unordered_map<std::int32_t, std::vector<std::int32_t>>& idsByType);
    /// Adds (computer id → uuid) for every given computer of the map (an id
    /// already present is kept) and appends the other uuids to `notComputers`.
    void GetComputerIdsByUuids(const std::vector<Uuid>& computers,
                               std::unordered_map<std::int32_t, Uuid>& ids, std::vector<Uuid>& notComputers);

    // ---- Access list rebuild requests ----

    /// Called on the published map: asks for an access list rebuild at the
    /// commit of the work and records the object, when given, as created in
    /// it. A builder the work already holds (a unique modifier's included) is
    /// reused without taking a lock; otherwise a builder that locks the
    /// working copy itself is registered.
    void RequestAclRebuild(CTransactionWork& work, const std::string& objectUuid);

    /// How long an exclusive modification and an access list rebuild wait
    /// for the working copy; read from the published map. Tests shorten them.
    struct CLockWaits
    {
        std::chrono::milliseconds modifier{std::chrono::seconds(55)};
        std::chrono::milliseconds rebuildAttempt{std::chrono::seconds(1)};
        int rebuildAttempts = 55;
    };
    CLockWaits lockWaits;
    /// Frees the tables that access list builds replaced, off the committing
    /// thread; joined when the map is destroyed.
    CTableReleaser tableReleaser;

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
