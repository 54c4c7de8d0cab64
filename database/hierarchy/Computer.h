#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/RecordRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A managed computer: its row of "tbl_computers" and its place in the
/// static group tree. `id` is the computer_id. Removal keeps the row.
class CComputer : public CDatabaseRecord
{
public:
    /// Static object type of a computer.
    static constexpr std::int32_t kObjectType = 11;

    CComputer() : CDatabaseRecord(kObjectType) {}

    /// The parent group, for the agents.
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    /// Writes the rows of many computers through one store statement, sent
    /// to the server in groups of `rowsPerRoundTrip` rows.
    static void WriteRows(CTransactionWork& work, const std::vector<std::shared_ptr<CComputer>>& computers,
                          int rowsPerRoundTrip);
    /// The rows of a record batch, ten per round trip.
    static void WriteAll(CTransactionWork& work, const std::vector<std::shared_ptr<CComputer>>& computers)
    {
        WriteRows(work, computers, 10);
    }

    static ProcedureCall LoadRoutine() { return {"usp_computers_load", kLoadRowArguments}; }
    static ProcedureCall StoreRoutine()
    {
        return {
            "usp_computers_store",
            ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<raw[16]>,:p5<char[1024]>,:p6<char[1024]>,:p7<int>,:p8<int>,"
            ":p9<int>"};
    }

    /// Database id of the parent static group.
    std::int32_t parent_id = -1;
    boost::uuids::uuid parent_uuid{};
    std::string computer_name;
    std::string computer_comment;
    std::int32_t muted = 0;
    std::int32_t computer_type = 0;
};

/// The parent group's uuid and id, as the group hierarchy template reads them.
inline boost::uuids::uuid& HierarchyParentUuid(CComputer& record)
{
    return record.parent_uuid;
}
inline std::int32_t HierarchyParentId(const CComputer& record)
{
    return record.parent_id;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
