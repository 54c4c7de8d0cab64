/*
 * Stores a newly created record, settling its numeric id first if it brings a uuid.
 */
#include "database/hierarchy/StoreNewRecord.h"

#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void StoreNewRecord(CTransactionWork& work, const std::string& user, CDatabaseRecord& record)
{
    // Has to precede Store, which would otherwise run without this id.
    if (!record.uuid.is_nil())
        work.GetStaticObjectChangesMapper()->CreateObjectId(work, record.uuid, record.id);
    record.Store(work, user, -1, true);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
