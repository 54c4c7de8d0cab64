#pragma once

// The shared fixture with the rows that placement and account tests add:
// object ids, placements, rights, mapped domain groups with their users,
// and works over the fixture's change log.

#include <cstdint>
#include <memory>
#include <string>

#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{

class CSecurityObjectsTest : public CSecurityMapperTest
{
protected:
    using Work = Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;

    /// A work over the fixture's change log (the mapper listens), with the
    /// audit log when given; rolled back unless committed.
    std::unique_ptr<Work> NewWork(Brix::Common::Module::IAuditLog* auditLog = nullptr);

    /// Gives the object an id and a change-log row (with the seed guard).
    static void SeedObject(const std::string& uuid, int objectType);
    static std::int32_t IdOf(const std::string& uuid);
    /// Places a seeded object in the static group.
    static void AddPlacement(const std::string& uuid, int objectType, int objectSubtype,
                             const std::string& group);
    /// Seeds the object and places it in the static group.
    static void Place(const std::string& uuid, int objectType, int objectSubtype, const std::string& group);
    /// The object id of the group the object is placed in, when its uuid
    /// agrees with that id; empty when the object has no placement.
    static std::string GroupIdOf(const std::string& uuid);
    /// Reloads the users and rebuilds the access lists from the tables, as
    /// after rows written past the mapper.
    void RebuildAcl();
    /// Adds a right to a permission set and rebuilds the access lists, so
    /// the access hierarchy knows it.
    void Grant(std::int32_t permissionSetId, const std::string& object, bool read, bool use, bool write);
    /// A dynamic group under the static group, loaded into the access
    /// hierarchy by its next modification.
    void SeedDynamicGroup(const std::string& uuid, const std::string& parent);
    /// A mapped domain group (native 0) or a domain user, with id and change row.
    static void SeedDomainGroup(const std::string& uuid, const std::string& name,
                                const std::string& homeGroup = {});
    static void SeedDomainUser(const std::string& uuid, const std::string& login);
    /// A live membership of the user in the group.
    static void SeedMembership(const std::string& group, const std::string& user);
    /// A column of a user's row as the database shows it.
    static std::string UserColumn(const std::string& user, const std::string& column);
};

}  // namespace Brix::Testing
