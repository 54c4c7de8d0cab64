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

    /// Waits at most 55 seconds for the working copy of `published`.
    CUniqueModifier(CHierarchyMap& published, const std::string& operation);
    CUniqueModifier(const CUniqueModifier&) = delete;
    CUniqueModifier& operator=(const CUniqueModifier&) = delete;
    ~CUniqueModifier();

    /// Adds the builder to the work under "CHierarchyMap::CAclBuilder".
    void RegisterInTransaction(CTransactionWork& work);

    // ---- Users, rights and the access list ----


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
