#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A relation between two security objects: one row of its table keyed by
/// the relation's uuid, holding the id and uuid of each end. The ends are
/// written only when the row is inserted; a later store changes the removed
/// flag alone. Removal keeps the row with the removed flag. The relation's
/// own numeric id is not kept in its table.
class CSecurityRelationRecord : public CDatabaseRecord
{
public:
    /// A ReplicationGenericRelationData with the uuid texts of both ends.
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid) override;
    void StoreRow(CTransactionWork& work) override;

    ProcedureCall LoadRoutine() const;
    ProcedureCall StoreRoutine() const;

    std::int32_t firstId = 0;
    boost::uuids::uuid firstUuid{};
    std::int32_t secondId = 0;
    boost::uuids::uuid secondUuid{};

protected:
    CSecurityRelationRecord(std::int32_t objectType, const char* loadProcedure, const char* storeProcedure)
        : CDatabaseRecord(objectType), m_loadProcedure(loadProcedure), m_storeProcedure(storeProcedure)
    {
    }

private:
    const char* m_loadProcedure;
    const char* m_storeProcedure;
};

/// A console user's membership in a security group: first the group, second
/// the user ("tbl_security_groups_to_users").
class CSecurityGroupToUserRecord : public CSecurityRelationRecord
{
public:
    static constexpr std::int32_t kObjectType = 22;

    CSecurityGroupToUserRecord()
        : CSecurityRelationRecord(kObjectType, "usp_security_groups_to_users_load",
                                  "usp_security_groups_to_users_store")
    {
    }
};

/// A permission set granted to a security group: first the permission set,
/// second the group ("tbl_competences_to_security_groups").
class CCompetenceToSecurityGroupRecord : public CSecurityRelationRecord
{
public:
    static constexpr std::int32_t kObjectType = 24;

    CCompetenceToSecurityGroupRecord()
        : CSecurityRelationRecord(kObjectType, "usp_competences_to_security_groups_load",
                                  "usp_competences_to_security_groups_store")
    {
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
