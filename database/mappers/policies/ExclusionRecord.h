#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/ProcedureCall.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One exclusion (object type 140), one row of tbl_exclusions: its texts,
/// the transport policy that carries it and the user who created it.
/// Removing an exclusion deletes its row.
class ExclusionRecord : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kObjectType = 140;
    /// The routine that inserts the row or, for a stored uuid, rewrites it.
    static constexpr ProcedureCall kStoreCall{
        "usp_exclusions_store",
        ":exclusion_id<int>, :exclusion_uuid<raw[16]>, :criteria<char[1024]>, :description<char[1024]>, "
        ":policy_uuid<raw[16]>, :policy_id<int>, :user_uuid<raw[16]>, :exclusion_data<raw>"};
    /// Long values of a store are bound with at least this size.
    static constexpr int kMinStoreLongSize = 64;

    ExclusionRecord();

    /// The select of one row by uuid for the engine.
    static std::string LoadStatement(DatabaseType databaseType);

    /// Reads the row; "ExclusionRecord::LoadData: Unexpected result." when
    /// the uuid has more than one.
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    void StoreRow(CTransactionWork& work) override;

    std::string criteria;
    std::string description;
    boost::uuids::uuid policyUuid{};
    std::int32_t policyId = 0;
    boost::uuids::uuid userUuid{};
    /// Opaque bytes kept in a text.
    std::string exclusionData;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
