#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DataDefinition/Security/twofactorauthtype_proto.pb.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A security group: its row of "tbl_security_groups". A native group is the
/// one-per-user group of a native console user, the others map a domain group
/// by its SID. Removal keeps the row with the removed flag.
class CSecurityGroupRecord : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 21;

    CSecurityGroupRecord() : CDatabaseRecord(kObjectType) {}

    /// The native flag as 0/1.
    std::int32_t GetObjectSubtype() const override { return native ? 1 : 0; }
    /// A ReplicationSecurityGroupData.
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid) override;
    void StoreRow(CTransactionWork& work) override;

    static ProcedureCall LoadRoutine();
    static ProcedureCall StoreRoutine();

    std::string name;
    std::string description;
    std::string email;
    std::string phone;
    /// Security identifier of the mapped domain group; empty for native groups.
    std::string sid;
    bool native = false;
    std::int32_t autoLogoutTimeInMinutes = 0;
    bool disabled = false;
    bool twoFactorAuthEnabled = false;
    Brix::Common::DataDefinition::Security::TwoFactorAuthType twoFactorAuthType =
        Brix::Common::DataDefinition::Security::UNDEFINED;
    boost::uuids::uuid homeGroupUuid{};
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
