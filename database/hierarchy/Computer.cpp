#include "database/hierarchy/Computer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::shared_ptr<const google::protobuf::Message> CComputer::GetObjectData() const
{
    return nullptr;
}

bool CComputer::LoadRow(CTransactionWork&, const boost::uuids::uuid&)
{
    return false;
}

void CComputer::StoreRow(CTransactionWork&) {}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
