#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Policy/policydata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One configuration policy (object type 80), one row of tbl_policies. The
/// policy data is kept zlib-compressed in the row and handed back
/// uncompressed; a removed policy keeps its row with the removed mark and
/// neither data nor product.
class CPolicyRecord : public CDatabaseRecord
{
public:
    using PolicyData = Brix::Common::DataDefinition::Policy::PolicyData;

    static constexpr std::int32_t kObjectType = 80;
    /// The largest serialized size of the compressed policy data a store
    /// accepts (30 MiB).
    static constexpr std::int64_t kMaxStoredPolicySize = 31457280;
    /// The localized refusal of a policy too large to store.
    static constexpr std::uint64_t kPolicyTooLarge = 0x10000C000;

    /// An empty record of the kind (-1 ordinary, 0 hidden, 1 locked), as
    /// records about to be loaded are made.
    explicit CPolicyRecord(std::int32_t kind = -1);
    /// A record with content; kind 1 makes it locked.
    CPolicyRecord(const std::string& name, const std::string& description, const PolicyData& policyData,
                  std::int32_t kind);

    void SetContent(const std::string& name, const std::string& description, const PolicyData& policyData);
    /// Uuid and guard, name and description, and a copy of the policy data.
    void ToMessages(Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification,
                    Brix::Common::DataDefinition::StaticObject::StaticObjectData& objectData,
                    PolicyData& policyData) const;

    /// The kind given at construction; never stored.
    std::int32_t GetKind() const { return m_kind; }

    /// The replication form: name, description, product and the data as it
    /// stands in the record.
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    /// Reads the row; a stored policy data that cannot be read back throws
    /// "CPolicyRecord: stored policy data of <uuid> is damaged".
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    std::string name;
    std::string description;
    PolicyData policyData;
    bool isLocked = false;
    std::int32_t envelopeFor = 0;

private:
    std::int32_t m_kind;
};

/// The policy data in its stored form: the data compressed, `compressed`
/// true and the uncompressed length given; data already marked compressed
/// is taken as it is.
CPolicyRecord::PolicyData CompressPolicyData(const CPolicyRecord::PolicyData& source);
/// Throws the localized refusal when the stored form is larger than
/// kMaxStoredPolicySize.
void CheckPolicyDataSize(const CPolicyRecord::PolicyData& stored);

/// The uuid texts of every policy that is not removed, hidden and transport
/// policies included.
void GetAllPolicyUuids(CTransactionWork& work, std::vector<std::string>& uuids);
/// The product of each listed policy (uuid texts, braces and dashes
/// optional), in list order, removed ones included; throws "Not all policies
/// were found: <text>" for the first unknown one.
std::vector<std::string> GetPolicyProducts(CTransactionWork& work, const std::vector<std::string>& uuids);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
