#include "database/staff/StaffUserToDeviceRelation.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const google::protobuf::Message> CStaffUserToDeviceRelation::GetObjectData() const
{
    return nullptr;
}

bool CStaffUserToDeviceRelation::LoadRow(CTransactionWork&, const boost::uuids::uuid&)
{
    return false;
}

void CStaffUserToDeviceRelation::StoreRow(CTransactionWork&) {}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
