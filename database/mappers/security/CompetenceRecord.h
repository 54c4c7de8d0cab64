#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Security/accessright_proto.pb.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A permission set: its row of "tbl_competences" with its access rights, one
/// row of "tbl_competence_access_rights" per resource. Removal keeps the row
/// with the removed flag.
class CCompetenceRecord : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 23;

    CCompetenceRecord() : CDatabaseRecord(kObjectType) {}

    /// A ReplicationCompetenceData with the rights in list order.
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    /// Reads the row, then its access rights: per resource READ, USE and
    /// WRITE in this order, each when its flag is set.
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid) override;
    /// Writes the row and replaces its access rights by AccessLevels(rights).
    void StoreRow(CTransactionWork& work) override;

    static ProcedureCall LoadRoutine();
    static ProcedureCall StoreRoutine();
    static ProcedureCall AccessRightsLoadRoutine();
    static ProcedureCall AccessRightsClearRoutine();
    static ProcedureCall AccessRightsAddRoutine();

    std::string name;
    std::string description;
    std::vector<Brix::Common::DataDefinition::Security::AccessRight> rights;
};

/// The stored level of each resource in the rights, by its uuid text (an
/// absent one counts as the empty text): READ 1, USE 2, WRITE 3, any other
/// type 0; a resource named more than once keeps its highest level. Each
/// level implies the ones below it.
std::map<std::string, int> AccessLevels(
    const std::vector<Brix::Common::DataDefinition::Security::AccessRight>& rights);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
