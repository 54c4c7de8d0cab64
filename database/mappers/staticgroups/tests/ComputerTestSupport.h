#pragma once

// What the computer tests add to the fixture: rows seeded before the
// hierarchy is loaded again, and a listener that shows how the change log
// was called.

#include <cstddef>
#include <string>
#include <vector>

#include "database/mappers/StaticObjectChangeListener.h"
#include "database/testing/Statements.h"

namespace Brix::Testing
{

/// `count` computers "host<n>" with the uuids GroupsUuid(first + n) and the
/// object ids first + n, in the group, each with its change-log row (guard
/// kSeedGuard, version 1); written a few hundred rows per statement.
void SeedComputers(const std::string& connectionString, int first, int count, const std::string& group,
                   int groupId);

/// The number of changes of each registration with the change log, in
/// order: 1 for a single change, the list's size for a list.
class CRegistrationSizes : public Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener
{
public:
    void RegisterChange(Brix::Database::Common::DAL::OdbcOtl::CTransactionWork&, std::int32_t, std::int32_t,
                        const std::string&, const std::string&, std::int32_t, std::int64_t, std::int64_t,
                        const Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord&) override
    {
        sizes.push_back(1);
    }
    void RegisterChanges(
        Brix::Database::Common::DAL::OdbcOtl::CTransactionWork&, const std::string&,
        const std::vector<Brix::Database::Common::DAL::OdbcOtl::StaticObjectChange>& changes) override
    {
        sizes.push_back(changes.size());
    }

    std::vector<std::size_t> sizes;
};

}  // namespace Brix::Testing
