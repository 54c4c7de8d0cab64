#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Statement runners of object placement on the caller's open work. Uuids are
// given and returned as their 16 stored bytes.

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The integer in the first column of the first row of a select bound with
/// one uuid; none without a row.
std::optional<std::int32_t> SelectFirstInteger(CTransactionWork& work, const char* sql,
                                               const std::string& uuid);
/// The bytes in the first column of the first row; none without a row.
std::optional<std::string> SelectFirstBytes(CTransactionWork& work, const char* sql, const std::string& uuid);
/// The integer and the bytes in the first two columns of the first row;
/// none without a row.
std::optional<std::pair<std::int32_t, std::string>> SelectFirstIntegerAndBytes(CTransactionWork& work,
                                                                               const char* sql,
                                                                               const std::string& uuid);
/// The first column of every row, in the order the database returns them.
std::vector<std::string> SelectAllBytes(CTransactionWork& work, const char* sql, const std::string& uuid);
/// Runs a statement that takes one uuid.
void RunWithUuid(CTransactionWork& work, const std::string& sql, const std::string& uuid);
/// Writes the placement of a new object.
void InsertPlacement(CTransactionWork& work, std::int32_t objectId, const std::string& objectUuid,
                     std::int32_t objectType, std::int32_t objectSubtype, std::int32_t groupId,
                     const std::string& groupUuid);
/// Places every object of the former group in the group (its id and uuid).
void MoveGroupPlacements(CTransactionWork& work, std::int32_t groupId, const std::string& groupUuid,
                         const std::string& formerGroupUuid);
/// Places the object in the group (its id and uuid).
void MovePlacement(CTransactionWork& work, std::int32_t groupId, const std::string& groupUuid,
                   const std::string& objectUuid);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
