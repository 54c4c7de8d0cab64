#include "database/mappers/DatabaseRecord.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

bool CDatabaseRecord::LoadRow(CTransactionWork&, const boost::uuids::uuid&)
{
    return false;
}

void CDatabaseRecord::StoreRow(CTransactionWork&) {}

void CDatabaseRecord::DeleteRow(CTransactionWork&)
{
    throw std::runtime_error("DeleteRow: not available");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
