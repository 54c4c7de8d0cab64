#pragma once

#include <memory>
#include <mutex>
#include <string>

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


    // ---- Look-ups inside the modification ----


    // ---- Group edits ----


    // ---- Authorization ----


    std::unique_lock<CTimedMutex> lock;
    bool owns = false;
    /// The working copy every operation works on.
    CHierarchyMap* map = nullptr;
    std::shared_ptr<CUniqueAclBuilder> aclBuilder;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
