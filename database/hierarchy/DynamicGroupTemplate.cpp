#include "database/hierarchy/DynamicGroupTemplate.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const google::protobuf::Message> CDynamicGroupTemplate::GetObjectData() const
{
    return nullptr;
}

bool CDynamicGroupTemplate::LoadRow(CTransactionWork&, const boost::uuids::uuid&)
{
    return false;
}

void CDynamicGroupTemplate::StoreRow(CTransactionWork&) {}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
