#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/RecordRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A static (type 10) or dynamic (type 70) group: its row of
/// "tbl_static_groups" or "tbl_dynamic_groups". `id` is the group_id.
/// Removal keeps the row. Every operation of a group of another type throws
/// "IsDynamic: Unknown group type" before it touches the database.
class CGroup : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kStaticGroup = 10;
    static constexpr std::int32_t kDynamicGroup = 70;

    explicit CGroup(std::int32_t objectType) : CDatabaseRecord(objectType) {}

    /// The group's name, description and parent (and for a dynamic group its
    /// order and template), for the agents.
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    /// The routines of the group's kind.
    ProcedureCall LoadRoutine() const;
    ProcedureCall StoreRoutine() const;

    /// Database id of the parent group.
    std::int32_t parent_id = -1;
    /// Nil for the root group.
    boost::uuids::uuid parent_uuid{};
    /// Dynamic groups only.
    std::int32_t order = -1;
    std::string group_name;
    std::string group_comment;
    /// Dynamic groups only: the template's database id and uuid.
    std::int32_t template_id = -1;
    boost::uuids::uuid template_uuid{};
};

/// The parent group's uuid and id, as the group hierarchy template reads them.
inline boost::uuids::uuid& HierarchyParentUuid(CGroup& record)
{
    return record.parent_uuid;
}
inline std::int32_t HierarchyParentId(const CGroup& record)
{
    return record.parent_id;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
