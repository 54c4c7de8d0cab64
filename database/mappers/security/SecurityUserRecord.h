#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "DataDefinition/Security/twofactorauthtype_proto.pb.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A console user: its row of "tbl_security_users". Removal keeps the row with
/// the removed flag. The password hash and salt are held as stored and never
/// written to a log line or an error text.
class CSecurityUserRecord : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 20;

    CSecurityUserRecord();

    /// The native flag: 1 for an own account, 0 for a mapped domain user.
    std::int32_t GetObjectSubtype() const override { return native ? 1 : 0; }
    /// A ReplicationSecurityUserData; a non-empty user state that does not
    /// parse raises "LoadUser: User state deserialization failed".
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid) override;
    void StoreRow(CTransactionWork& work) override;

    static ProcedureCall LoadRoutine();
    static ProcedureCall StoreRoutine();

    std::string login;
    std::string description;
    std::string fullName;
    std::string email;
    std::string phone;
    /// Time of the last password change, whole seconds.
    Brix::Common::DataDefinition::Common::UTCTime passwordChangeTime;
    bool native = false;
    std::int32_t autoLogoutTimeInMinutes = 0;
    bool changePasswordOnNextLogon = false;
    std::int32_t passwordExpirationIntervalInDays = 0;
    bool disabled = false;
    bool twoFactorAuthEnabled = false;
    Brix::Common::DataDefinition::Security::TwoFactorAuthType twoFactorAuthType =
        Brix::Common::DataDefinition::Security::UNDEFINED;
    bool twoFactorAuthIsLocked = false;
    std::string twoFactorAuthAppLink;
    boost::uuids::uuid homeGroupUuid{};
    /// Bytes as stored.
    std::string passwordHash;
    std::string passwordSalt;
    /// A serialized ConsoleUserState; may be empty.
    std::string userState;
    /// The two-factor registration in plain text; its column holds it
    /// scrambled. Never replicated.
    std::string twoFactorAuthState;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
