#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include "database/hierarchy/CaseInsensitiveLess.h"
#include "database/staff/StaffUserGroupHierarchy.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Common::DataDefinition::StaticObject
{
class StaticObjectIdentification;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Exclusive use of the staff user group hierarchy, loaded and current, for
/// one operation: holds `hierarchyMutex` from construction to destruction
/// (waiting without a time limit) and changes the live tree. The caller
/// registers the invalidator in its transaction work before the first
/// change, so that a work that does not commit has the tree reloaded. Lives
/// on the stack of one operation; the lock is not recursive, so its holder
/// must not call the hierarchy's own locking operations.
class CStaffUserGroupHierarchy::CUniqueModifier
{
public:
    /// Marks the tree (or the console users' part) for reloading when the
    /// work it is registered in ends without a commit.
    class CInvalidator : public ITransactionCallback
    {
    public:
        CInvalidator(CStaffUserGroupHierarchy& hierarchy, bool usersChange)
            : hierarchy(&hierarchy), usersChange(usersChange)
        {
        }

        void BeforeCommit(CTransactionWork&) override {}
        void AfterCommit() override {}
        void AfterRollback() override;

        CStaffUserGroupHierarchy* hierarchy;
        bool usersChange;
    };

    static constexpr const char* kHierarchyInvalidatorName =
        "CUniqueModifier::CInvalidator,StaffHierarchyChange";
    static constexpr const char* kUsersInvalidatorName = "CUniqueModifier::CInvalidator,StaffUsersChange";

    /// One staff user's SID, ordered by its uuid text (unique) and by SID
    /// (equal SIDs in insertion order).
    struct SidEntry
    {
        std::string uuid;
        std::string SID;
    };
    struct ByUuid
    {
    };
    struct BySid
    {
    };
    using SidIndex = boost::multi_index_container<
        SidEntry, boost::multi_index::indexed_by<
                      boost::multi_index::ordered_unique<
                          boost::multi_index::tag<ByUuid>,
                          boost::multi_index::member<SidEntry, std::string, &SidEntry::uuid>>,
                      boost::multi_index::ordered_non_unique<
                          boost::multi_index::tag<BySid>,
                          boost::multi_index::member<SidEntry, std::string, &SidEntry::SID>>>>;
    /// Parent group uuid text → (child name, ignoring case → child uuid text).
    using ChildNameMap = std::map<std::string, std::map<std::string, std::string, CCaseInsensitiveLess>>;

    /// Takes the lock and loads the hierarchy when it is marked; a failed
    /// load releases the lock and passes on.
    explicit CUniqueModifier(CStaffUserGroupHierarchy& hierarchy);
    CUniqueModifier(const CUniqueModifier&) = delete;
    CUniqueModifier& operator=(const CUniqueModifier&) = delete;
    ~CUniqueModifier() = default;

    /// Releases the lock before the end of the operation; once only.
    void Release();

    /// Register a new invalidator of the tree (or of the console users'
    /// part) in the work; a second one of the same name in a work fails.
    void RegisterHierarchyInvalidator(CTransactionWork& work);
    void RegisterUsersInvalidator(CTransactionWork& work);

    // ---- Authorization ----

    /// The tree walk's answer; throws only for an unknown console user.
    bool IsUserAuthorized(const std::string& user, const std::string& object, bool read, bool write);
    /// Throws a security exception naming the request when the walk says no.
    void AuthorizeUser(const std::string& user, const std::string& object, bool read, bool write);
    /// Adds the uuid text of each listed staff user's group.
    void GetGroupsForUserList(
        const std::vector<Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification>& list,
        std::set<std::string>& groups);

    // ---- Name maps and SID index ----

    /// Every group under its parent and every staff user under its group.
    void BuildChildNameMaps(ChildNameMap& groupNames, ChildNameMap& userNames);
    /// Every staff user with a SID.
    void FillSidIndex(SidIndex& index);
    /// The staff users with a SID in the group and below it; empty for a
    /// group the hierarchy does not hold.
    SidIndex BuildSidIndexForSubtree(const std::string& rootGroup);

    // ---- Reads, user changes and removal ----

    // ---- Relations to computers ----

    // ---- Group creation, change and removal ----

    // ---- User creation ----

    /// Exclusive use of `hierarchy`.
    std::unique_lock<CTimedMutex> lock;
    /// The hierarchy being changed; not owned.
    CStaffUserGroupHierarchy* hierarchy;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
