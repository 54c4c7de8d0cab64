#pragma once

#include <boost/uuid/uuid.hpp>
#include <string>
#include <vector>

#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

class CTransactionWork;

namespace Server
{

// Lookups over the security tables inside the caller's open work. Each
// clears its output first and appends one entry per live row (removed rows
// excluded) in the order the database returns them; uuids come back as
// lower-case text. A uuid argument given as text that is no uuid finds
// nothing.

/// A live relation row: its own uuid and the uuid of the object at its other end.
struct SecurityRelationUuids
{
    std::string relationUuid;
    std::string objectUuid;

    bool operator==(const SecurityRelationUuids&) const = default;
};

/// Native console users with the login.
void GetNativeUserUuidsByLogin(CTransactionWork& work, const std::string& login,
                               std::vector<std::string>& uuids);
/// Security groups that map the domain group of the SID.
void GetGroupUuidsBySid(CTransactionWork& work, const std::string& sid, std::vector<std::string>& uuids);
/// The memberships of the user, with the group uuids.
void GetGroupsByUser(CTransactionWork& work, const std::string& userUuid,
                     std::vector<SecurityRelationUuids>& relations);
/// The memberships in the group, with the user uuids.
void GetUsersByGroup(CTransactionWork& work, const std::string& groupUuid,
                     std::vector<SecurityRelationUuids>& relations);
/// The grants of the permission set, with the group uuids.
void GetGroupsByCompetence(CTransactionWork& work, const boost::uuids::uuid& competenceUuid,
                           std::vector<SecurityRelationUuids>& relations);
/// The grants to the group, with the permission-set uuids.
void GetCompetencesByGroup(CTransactionWork& work, const std::string& groupUuid,
                           std::vector<SecurityRelationUuids>& relations);

/// The procedure calls of the lookups, in the order above.
std::vector<ProcedureCall> SecurityLookupRoutines();

}  // namespace Server
}  // namespace Brix::Database::Common::DAL::OdbcOtl
