#include "database/staff/StaffUser.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const google::protobuf::Message> CStaffUser::GetObjectData() const
{
    return nullptr;
}

bool CStaffUser::LoadRow(CTransactionWork&, const boost::uuids::uuid&)
{
    return false;
}

void CStaffUser::StoreRow(CTransactionWork&) {}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
