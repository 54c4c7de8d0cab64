#include "database/staff/StaffUserGroup.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const google::protobuf::Message> CStaffUserGroup::GetObjectData() const
{
    return nullptr;
}

bool CStaffUserGroup::LoadRow(CTransactionWork&, const boost::uuids::uuid&)
{
    return false;
}

void CStaffUserGroup::StoreRow(CTransactionWork&) {}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
