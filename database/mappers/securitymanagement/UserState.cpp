// The console user state that the web console keeps per user: read and
// written by the user himself, or by one who may read or write his account.

#include "database/mappers/securitymanagement/UserStateStatement.h"

#include <algorithm>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Module::CLocalizedException;

constexpr std::uint64_t kUserMissing = 0x400000026;
constexpr std::size_t kMinimumLongSize = 32768;

}  // namespace

std::string UserStateUpdateStatement(DatabaseType type)
{
    // The state is the first parameter and the uuid the second; SetUserState streams its values in
    // that order.
    return GetDecoratedStatement(
        type, "UPDATE tbl_security_users SET user_state = :p1<raw> WHERE user_uuid = :p2<raw[16]>");
}

void CSecurityManagementMapper::GetUserState(const std::string& actingUser, const Uuid& user,
                                             StaticObjectIdentification& identification,
                                             ConsoleUserState& state)
{
    RunFrame({},
             [&](FrameContext& frame)
             {
                 const std::string& uuid = user.uuid();
                 // A user needs no authorization for his own state. The uuids are compared as
                 // plain text, so a different spelling of the same uuid goes through the check.
                 if (actingUser != uuid)
                     m_accessHierarchy->AuthorizeUser(actingUser, uuid, true, false, false);
                 CSecurityUserRecord record;
                 if (!record.Load(frame.work, uuid))
                     throw CLocalizedException("GetUserState: User does not exist", kUserMissing);
                 // Filled before the state is parsed, so it is already set when the parsing
                 // throws.
                 record.WriteUuidTo(identification);
                 // An account without a stored state answers with an empty locale. Parsing zero
                 // bytes would fail for a message with required fields, and the other fields of
                 // `state` are not touched here.
                 if (record.userState.empty())
                     state.set_locale("");
                 else if (!state.ParseFromString(record.userState))
                     throw std::runtime_error("GetUserState: User state deserialization failed");
             });
}

void CSecurityManagementMapper::SetUserState(const std::string& actingUser,
                                             const StaticObjectIdentification& user,
                                             const ConsoleUserState& state,
                                             StaticObjectIdentification& stored)
{
    RunFrame({},
             [&](FrameContext& frame)
             {
                 CTransactionWork& work = frame.work;
                 const std::string& uuid = user.uuid().uuid();
                 // Another user's state needs the write flag, the last of the three, where
                 // GetUserState asks for the first.
                 if (actingUser != uuid)
                     m_accessHierarchy->AuthorizeUser(actingUser, uuid, false, false, true);
                 // Loaded to prove that the account exists and to supply the uuid for the
                 // statement and for `stored`; the record itself is not changed or stored.
                 CSecurityUserRecord record;
                 if (!record.Load(work, uuid))
                     throw CLocalizedException("SetUserState: User does not exist", kUserMissing);
                 std::string bytes;
                 // A state without its required fields is refused before the
                 // library would abort on it.
                 if (!state.IsInitialized() || !state.SerializeToString(&bytes))
                     throw std::runtime_error("SetUserState: User state serialization failed");

                 // Written past the record: the state is no versioned part of
                 // the account and registers no change.
                 const std::string sql = UserStateUpdateStatement(work.GetDatabaseType());
                 // The size grows with the state: 1000 bytes keep the minimum of 32768, while
                 // 50000 bytes raise it to 50000, so a large state is not held to the minimum.
                 const auto longSize = static_cast<int>(std::max(kMinimumLongSize, bytes.size()));
                 COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, longSize);
                 // The second parameter is declared as 16 raw bytes, so the record's uuid is bound
                 // here and not the text used for the checks above.
                 stream << bytes << record.uuid;
                 // Flushed before `stored` is filled, so a write that fails at this point leaves
                 // the caller's identification untouched.
                 stream.flush();
                 record.WriteUuidTo(stored);
             });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
