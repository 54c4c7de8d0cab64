#pragma once

// What the permission-set tests add to the shared fixture: two more
// permission sets placed in All, granted to nobody,
//
//   Lab set     reads groups and computers in Lab
//   Keeper set  reads, uses and writes permission sets in All
//
// mapped domain groups with members, rights as the console sends them, the
// committed rows of permission sets and grants, and security contexts of
// the users. Objects seeded here are placed by hand, so that the access
// lists know them without a change registration.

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

    static const std::string kLabSet;
    static const std::string kKeeperSet;
    // The access-type objects the tests grant on.
    static const std::string kGroupsAndComputers;
    static const std::string kPermissionSets;
    static constexpr std::uint64_t kNotAvailableCode = 0x000000010000010F;

    /// Seeds the two permission sets and rebuilds the access lists.
    void SetUp() override;

    static AccessRight Right(const std::string& resource, std::int32_t accessType);
    static Uuids UuidList(const std::vector<std::string>& texts);

    /// Seeds a mapped domain group (uuid and id from the number) placed in
    /// All with the members, in their order, and rebuilds the access lists;
    /// returns its uuid text.
    std::string SeedDomainGroup(int number, const std::string& name, const std::vector<std::string>& members);
    /// Grants the keeper set to the operator: he may then write permission
    /// sets, and still reads and uses groups and computers in Office only.
    void MakeOperatorSetKeeper();

    /// The 32 lower-case digits of a uuid text, as the row texts show them.
    static std::string Digits(const std::string& uuid);
    /// "name|description|removed" of the committed permission set, an
    /// absent description as the empty text.
    static std::string SetRow(const std::string& set);
    /// The committed access rows of the set, "object|read|use|write" by
    /// object bytes.
    static std::string SetRights(const std::string& set);
    /// The committed grants of the set to the group, "removed" each.
    static std::string Grants(const std::string& set, const std::string& group);
    /// "object_type|operation" of the object's last committed change.
    static std::string LastChange(const std::string& object);
    /// The guard of the object's last committed change.
    static std::int64_t CommittedGuard(const std::string& object);
    /// How many rows the committed table holds.
    static std::string Count(const std::string& table);

    /// May the user, through a security context made by the mapper, read
    /// the object.
    bool CanRead(const std::string& user, const std::string& object) const;
};

}  // namespace Brix::Testing
