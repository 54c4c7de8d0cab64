#pragma once

// What the permission-set tests add to the shared fixture: rights as the
// console sends them, a mapped domain group with members, the committed
// rows of permission sets and grants, and security contexts of the users.

#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"

namespace Brix::Testing
{

class CCompetenceTest : public CSecurityMapperTest
{
protected:
    using AccessRight = Mapper::AccessRight;
    using Rights = std::vector<AccessRight>;
    using Uuids = std::vector<Mapper::Uuid>;

    // The access-type objects the tests grant on.
    static const std::string kGroupsAndComputers;
    static const std::string kPermissionSets;
    static constexpr std::uint64_t kNotAvailableCode = 0x000000010000010F;

    static AccessRight Right(const std::string& resource, std::int32_t accessType);
    static Uuids UuidList(const std::vector<std::string>& texts);

    /// Stores a mapped domain group with the members, in their order, and
    /// commits; returns its uuid text.
    std::string CreateDomainGroup(const std::string& name, const std::vector<std::string>& members);
    /// Creates a permission set as the administrator; returns its uuid text.
    std::string CreateSet(const std::string& name, const Rights& rights);
    /// Makes the operator a keeper of permission sets: a set granting write
    /// on the access type of permission sets in every group.
    void MakeOperatorSetKeeper();

    /// The 32 lower-case digits of a uuid text, as the row texts show them.
    static std::string Digits(const std::string& uuid);
    /// "name|description|removed" of the committed permission set, an
    /// absent description as the empty text.
    static std::string SetRow(const std::string& set);
    /// The committed access rows of the set, "object|read|use|write" by
    /// object.
    static std::string SetRights(const std::string& set);
    /// The committed grants of the set to the group, "removed" each.
    static std::string Grants(const std::string& set, const std::string& group);
    /// "object_type|operation" of the committed change-log rows of the
    /// object, oldest first.
    static std::string Changes(const std::string& object);
    /// How many rows the committed table holds.
    static std::string Count(const std::string& table);

    /// May the user, through a security context made by the mapper, read
    /// the object.
    bool CanRead(const std::string& user, const std::string& object) const;
};

}  // namespace Brix::Testing
