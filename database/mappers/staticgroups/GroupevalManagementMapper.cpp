// The dynamic groups and templates store: construction, the operation frame,
// audit texts, the computer references of filters and the template lists.
#include "database/mappers/staticgroups/GroupevalManagementMapper.h"

#include <boost/uuid/uuid_io.hpp>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dal/UuidText.h"
#include "database/dialect/SqlHelpers.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr int kMaxLongSize = 32768;

/// The uuid texts of the one-column result of a procedure.
std::vector<std::string> ReadUuidColumn(CTransactionWork& work, const char* procedure, const char* arguments,
                                        const std::string* uuid)
{
    // Reads every row into a list, so the stream is closed before the caller uses the uuids.
    // `uuid` must be given exactly when `arguments` declares a parameter.
    const std::string sql = GetProcedureCallSql(work.GetDatabaseType(), procedure, arguments);
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
    if (uuid)
        stream << ParseUuidText(*uuid);
    std::vector<std::string> uuids;
    while (!stream.eof())
    {
        boost::uuids::uuid row{};
        stream >> row;
        uuids.push_back(boost::uuids::to_string(row));
    }
    return uuids;
}

}  // namespace

// The pool and the shared hierarchy are held by shared pointers. `hierarchy` and `changesMapper`
// are kept as plain pointers, which the defaulted destructor does not delete, so they have to
// outlive the mapper.
CGroupevalManagementMapper::CGroupevalManagementMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    CHierarchyMap* hierarchy, CStaticObjectChangesMapper* changesMapper,
    std::shared_ptr<CHierarchyMap> sharedHierarchy)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_hierarchy(hierarchy),
      m_changesMapper(changesMapper),
      m_sharedHierarchy(std::move(sharedHierarchy))
{
}

CGroupevalManagementMapper::~CGroupevalManagementMapper() = default;

// Runs `body` in one transaction and commits when it returns; an exception skips the commit. The
// body can run several times, so it has to reset whatever it fills. Without an operation name
// there is no modifier, and the body finds a null pointer in its context.
void CGroupevalManagementMapper::RunFrame(IAuditLog* audit, const char* operation, const FrameBody& body)
{
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // Declared in taking order, so the work (rolled back
                                    // unless committed) goes before the modifier ends.
                                    std::unique_ptr<AccessModifier> modifier;
                                    if (operation)
                                        modifier = std::make_unique<AccessModifier>(*m_hierarchy, operation);
                                    // The audit log is handed over only together with an operation
                                    // name, so frames without one leave it out even if the caller
                                    // passed it.
                                    CTransactionWork work(m_databaseType, m_pool, kWorkName, m_changesMapper,
                                                          operation ? audit : nullptr);
                                    // Registered before the body runs, so the work knows the
                                    // modifier before any change is made through it.
                                    if (modifier)
                                        modifier->RegisterInTransaction(work);
                                    FrameContext context{work, modifier.get()};
                                    body(context);
                                    work.Commit();
                                });
}

// Walks nested filters depth first and adds a uuid and name pair for each computer named in a
// leaf. Pairs are appended without looking for duplicates: a computer named in two filters appears
// twice.
void CGroupevalManagementMapper::CollectComputerReferences(const CompositeFilter& filter,
                                                           References& references)
{
    // A filter with nested filters is treated purely as a branch; its own single filters are not
    // read.
    if (filter.compositefilters_size() > 0)
    {
        for (const auto& nested : filter.compositefilters())
            CollectComputerReferences(nested, references);
        return;
    }
    for (const auto& single : filter.filters())
    {
        // Only operands of this symbol hold computer uuids; uuids under other symbols must not be
        // looked up as computers.
        if (single.symbol_id() != kComputerUuidSymbol)
            continue;
        for (const auto& computer : single.operand().val_uuid())
        {
            auto* pair = references.add_uuidstringpairs();
            *pair->mutable_uuid() = computer;
            // The name comes from the hierarchy at the time of the call, not from the stored
            // filter.
            pair->set_name(m_hierarchy->GetComputerName(computer.uuid()));
        }
    }
}

std::vector<std::string> CGroupevalManagementMapper::GetDynamicGroupUuidsByTemplate(
    CTransactionWork& work, const std::string& groupTemplate)
{
    // The placeholder makes the address of the template's uuid necessary here.
    return ReadUuidColumn(work, "usp_dynamic_groups_get_by_template", ":p1<raw[16]>", &groupTemplate);
}

std::vector<std::string> CGroupevalManagementMapper::GetAllDynamicGroupTemplates(CTransactionWork& work)
{
    // The procedure takes no parameter, hence the empty argument text and the null pointer, which
    // keeps the helper from binding a value.
    return ReadUuidColumn(work, "usp_dynamic_group_templates_get_all", "", nullptr);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
