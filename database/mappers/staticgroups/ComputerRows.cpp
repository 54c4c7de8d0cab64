/*
 * Stores changed computers in two steps whose order matters: the row write gives the records their
 * new guards, and the change entries built afterwards carry those guards to the change log.
 */
#include "database/mappers/staticgroups/ComputerRows.h"

#include <vector>

#include "database/mappers/StaticObjectChangesMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void StoreModifiedComputers(CTransactionWork& work, const std::string& user,
                            const CStaticGroupsManagementMapper::Computers& computers, int rowsPerRoundTrip)
{
    CComputer::WriteRows(work, computers, rowsPerRoundTrip);
    std::vector<StaticObjectChange> changes;
    // One entry per computer, in the order of the input.
    changes.reserve(computers.size());
    for (const auto& computer : computers)
        changes.emplace_back(computer->guard, ChangeOperation::kModified, *computer);
    CDatabaseRecord::ChangesMapperOf(work).RegisterChanges(work, user, changes);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
