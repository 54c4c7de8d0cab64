#include "database/hierarchy/Group.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const google::protobuf::Message> CGroup::GetObjectData() const
{
    return nullptr;
}

bool CGroup::LoadRow(CTransactionWork&, const boost::uuids::uuid&)
{
    return false;
}

void CGroup::StoreRow(CTransactionWork&) {}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
