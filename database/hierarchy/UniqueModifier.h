#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/hierarchy/AclBuilder.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The one way to change the group hierarchy: a named, exclusive
/// modification of the published map's working copy. It holds the working
/// copy's lock from construction to destruction and carries the access list
/// builder that the caller registers in its transaction; the edits reach the
/// published map when that transaction commits.
class CHierarchyMap::CUniqueModifier
{
public:
    /// The builder a unique modifier owns; it never holds the lock itself.
    class CUniqueAclBuilder : public CHierarchyMap::CAclBuilder
    {
    public:
        using CAclBuilder::CAclBuilder;
    };

    /// Locks the working copy of `published`, waiting at most 55 seconds
    /// (the map's `lockWaits`), records the operation as running and brings
    /// the working copy up to date. Throws "It is not possible to complete
    /// '<operation>' as operation '<running>' is being processed. Please try
    /// again." when the lock stays taken; when bringing the copy up to date
    /// fails, the lock is released and the error passes on.
    CUniqueModifier(CHierarchyMap& published, const std::string& operation);
    CUniqueModifier(const CUniqueModifier&) = delete;
    CUniqueModifier& operator=(const CUniqueModifier&) = delete;
    /// Ends the modification: clears the running operation and unlocks. The
    /// transaction in which the builder is registered must be gone by then.
    ~CUniqueModifier();

    /// Adds the builder to the work under "CHierarchyMap::CAclBuilder"; a
    /// second registration on one work throws there.
    void RegisterInTransaction(CTransactionWork& work);

    // ---- Users, rights and the access list ----

    /// Puts a user who is not yet among the access list's users there and
    /// has the access list rebuilt at the commit, so he gets his rows.
    void AddAclUser(const std::string& user);

    // ---- Hierarchy edits ----

    /// Stores a new computer in the parent group its record names, or, when
    /// a computer of the same name (without regard to case) exists, does what
    /// `collisionHandling` (SKIP, MOVE, DUPLICATE) asks. `sameName` receives
    /// the uuid texts of the colliding computers. Returns the
    /// CreateComputerResult.
    std::int32_t CreateComputer(CTransactionWork& work, const std::string& user,
                                const std::shared_ptr<CComputer>& computer, std::int32_t collisionHandling,
                                std::vector<std::string>& sameName);
    /// Refuses a change of a stored computer into the given state: a move to
    /// an unknown or dynamic group, or a name another computer bears. Sets the
    /// record's parent id for a move.
    void CheckComputerModification(const std::shared_ptr<CComputer>& computer, bool skipNameCheck);
    /// Checks the change and puts the record in place of the stored one.
    void ModifyComputer(const std::shared_ptr<CComputer>& computer, bool skipNameCheck);
    /// Marks the record removed and takes the computer out of the indexes.
    void RemoveComputer(const std::shared_ptr<CComputer>& computer);
    /// Takes the group and its subtree out of the tree: `groups` receives the
    /// given record and copies of every group below it, `computers` copies of
    /// their computers, all marked removed (the computers stay in the tree
    /// for the caller to remove). With a non-negative `versionGuard`, a nested
    /// object changed after it refuses the removal before anything is erased.
    void RemoveGroup(const std::shared_ptr<CGroup>& group, std::int64_t versionGuard,
                     std::vector<std::shared_ptr<CGroup>>& groups,
                     std::vector<std::shared_ptr<CComputer>>& computers);
    void AddDynamicGroupTemplate(const std::shared_ptr<CDynamicGroupTemplate>& groupTemplate);
    /// An unknown uuid changes nothing but still marks the templates changed.
    void RemoveDynamicGroupTemplate(const Uuid& uuid);
    /// Replaces every user's access data; the access list is rebuilt at commit.
    void UpdateUsers(const std::vector<std::shared_ptr<CUser>>& users);
    /// Asks for an access list rebuild at commit.
    void MarkSecurityChanged();

    // ---- Look-ups inside the modification ----

    /// Wanted computers of a group: name (or "uuid;name") → comment, ordered
    /// without regard to case.
    using WantedComputers = std::map<std::string, std::string, CCaseInsensitiveLess>;

    /// Copies of the stored records, sharing nothing with them; empty when
    /// the uuid is unknown.
    std::shared_ptr<CComputer> GetComputer(const std::string& uuid) const;
    std::shared_ptr<CComputer> GetComputer(const Uuid& uuid) const;
    std::shared_ptr<CGroup> GetGroup(const std::string& uuid) const;
    std::shared_ptr<CGroup> GetGroup(const Uuid& uuid) const;
    /// The group names from the root down to the group, joined by a
    /// backslash; a single backslash for an unknown group. An empty text is
    /// the nil uuid.
    std::string GetGroupPath(const Uuid& uuid) const;
    std::string GetGroupPath(const std::string& uuid) const;
    /// Adds the uuid text of every computer named so, without regard to case.
    void FindComputersByName(const std::string& name, std::set<std::string>& uuids) const;
    /// Walks down from the start group through children of exactly these
    /// names; the uuid text of the group reached, empty when a name is
    /// missing. An empty start text is the nil uuid.
    std::string ResolveGroupByNames(const std::string& start, const std::vector<std::string>& names) const;
    /// Compares the computers of a group with the wanted ones (name →
    /// comment, or in uuid mode "uuid;name" → comment): computers to create,
    /// to change (their comment) and to remove, all as new records or copies.
    void DiffGroupComputers(const WantedComputers& wanted, bool uuidMode, const Uuid& group,
                            std::vector<std::shared_ptr<CComputer>>& creations,
                            std::vector<std::shared_ptr<CComputer>>& modifications,
                            std::vector<std::shared_ptr<CComputer>>& removals) const;

    // ---- Group edits ----

    /// Checks and stores a new group under the parent its record names, and
    /// gives the acting user write on it until the access list is rebuilt.
    void CreateGroup(CTransactionWork& work, const std::string& user, const std::shared_ptr<CGroup>& group);
    /// Puts the record in place of the stored group: a move, a rename, a
    /// new place of a dynamic group among its siblings. `changedSiblings`
    /// receives the siblings whose order had to be raised, to be stored by
    /// the caller.
    void ModifyGroup(const std::shared_ptr<CGroup>& group, std::int64_t versionGuard,
                     std::vector<std::shared_ptr<CGroup>>& changedSiblings);
    /// Checks every change first, then puts the records in place of the
    /// stored computers.
    void ModifyComputers(const std::vector<std::shared_ptr<CComputer>>& computers, bool skipNameCheck);
    /// Pairs the wanted names with the static children of the parent:
    /// copies of the matching children, new records for the names no child has (also
    /// listed in `toCreate`) and copies of the other children in `toRemove`,
    /// but never the root or the lost and found group. Changes nothing.
    template <class TItem>
    void MatchChildGroupsByName(
        const std::map<std::string, std::shared_ptr<TItem>>& wanted, const Uuid& parent,
        std::vector<std::pair<std::shared_ptr<TItem>, std::shared_ptr<CGroup>>>& matches,
        std::vector<std::shared_ptr<CGroup>>& toCreate, std::vector<std::shared_ptr<CGroup>>& toRemove) const;

    // ---- Authorization ----

    /// The decisions of the map, taken on the working copy; its rights are
    /// those from before this modification's transaction.
    bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool use,
                          bool write) const;
    /// Throws CSecurityException "CUniqueModifier::AuthorizeUser: User <user>
    /// is not authorized to access object <object> for:" with the asked
    /// rights unless IsUserAuthorized passes.
    void AuthorizeUser(const std::string& user, const std::string& object, bool read, bool use,
                       bool write) const;
    void CheckHomeGroup(const std::string& user, const std::string& homeGroup) const;
    void CheckUserAccessRights(const std::string& user, const std::vector<CAccessRightRequest>& request,
                               std::vector<CUnresolvedRight>& unresolved) const;

    std::unique_lock<CTimedMutex> lock;
    bool owns = false;
    /// The working copy every operation works on.
    CHierarchyMap* map = nullptr;
    std::shared_ptr<CUniqueAclBuilder> aclBuilder;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server

#include "database/hierarchy/MatchChildGroups.h"
