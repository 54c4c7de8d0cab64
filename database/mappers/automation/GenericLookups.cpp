/*
 * Answers lookups across client tasks, server tasks and server triggers: which of them refer to an
 * object or a package, which belong to a type, user or task, and what has changed since a
 * transaction. It can also remove client tasks by type. Each operation hands Run a body that fills
 * containers of its own, and the caller's containers are touched only after Run returns, so a
 * repeated attempt leaves no partial or double results. The queries opened here bind and read
 * strictly by position, so the order of the stream operations must match the SQL of the call.
 */
#include <boost/uuid/uuid_io.hpp>
#include <memory>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/AutomationMapperGeneric.h"
#include "database/mappers/automation/ClientProcedures.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/CollectedList.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/mappers/automation/ServerProcedures.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using RepositoryPackage = Brix::Common::Database::AutomationTypes::RepositoryPackage;
using UuidSet = Brix::Common::Database::IAutomationMapperGeneric::UuidSet;

// Picks the SQL text for the connected database type and opens the stream on it. The caller still
// has to bind the parameters, in order, before reading. The stream is returned as a temporary, so
// it is constructed directly in the caller's variable and is neither copied nor moved.
COtlNocommitLobStream OpenRead(CTransactionWork& work, const ProcedureCall& call)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return COtlNocommitLobStream(1, sql.c_str(), work.GetConnection(), true, kAutomationLoadPieceSize);
}

/// The live objects of one kind that reference the package.
void RunReferencedPackageQuery(CTransactionWork& work, const ProcedureCall& call,
                               const RepositoryPackage& package, std::vector<std::string>& uuids)
{
    // The three package lookups share this function, so their calls must take the same five
    // parameters in this order and return the uuid as the only column.
    COtlNocommitLobStream stream = OpenRead(work, call);
    stream << static_cast<std::int32_t>(package.package_type()) << package.package_app_id()
           << package.package_version() << package.package_os();
    // A package without a language binds NULL, which keeps it distinct from one whose language is
    // set but empty. The parameter can't be left out, because the query runs only when all of them
    // are bound.
    if (package.has_package_lang())
        stream << package.package_lang();
    else
        stream << otl_null();
    while (!stream.eof())
        uuids.push_back(BinaryToUuid(ReadText(stream)));
}

/// Three sets filled by one attempt.
struct ReferringObjects
{
    UuidSet clientTasks;
    UuidSet serverTasks;
    UuidSet serverTriggers;

    // Adds to the caller's sets without clearing them; uuids already present are not duplicated.
    // All three parameters have the same type, so a swapped order would compile and mix up the
    // kinds.
    void MergeInto(UuidSet& clients, UuidSet& tasks, UuidSet& triggers) const
    {
        clients.insert(clientTasks.begin(), clientTasks.end());
        tasks.insert(serverTasks.begin(), serverTasks.end());
        triggers.insert(serverTriggers.begin(), serverTriggers.end());
    }
};

// Bridges lookups that append to a vector and results kept as a set, where a uuid returned more
// than once ends up as one element.
template <typename Lookup>
void InsertFound(UuidSet& set, Lookup&& lookup)
{
    std::vector<std::string> found;
    lookup(found);
    set.insert(found.begin(), found.end());
}

}  // namespace

// Appends one entry per change row to the caller's list. The row's own transaction id is read but
// not passed on; only the issuer's transaction id is kept.
void CAutomationMapperGeneric::GetStaticObjectChangesAfter(std::int64_t transactionId,
                                                           std::vector<StaticObjectChangeEntry>& changes)
{
    auto found = Run(
        [&](CTransactionWork& work)
        {
            std::vector<StaticObjectChangeEntry> attempt;
            COtlNocommitLobStream stream = OpenRead(work, AutomationCalls::kStaticObjectChangesGetAllGreater);
            stream << static_cast<long long>(transactionId);
            while (!stream.eof())
            {
                StaticObjectChangeEntry& entry = attempt.emplace_back();
                entry.objectUuid = BinaryToUuid(ReadText(stream));
                // Columns that are not needed must still be read, since the stream yields them one
                // after another. This variable takes three of them in turn, and only the second,
                // the issuer's transaction id, is copied into the entry.
                long long number = 0;
                stream >> number;   // transaction_id
                ReadInt32(stream);  // object_version
                ReadText(stream);   // user_uuid
                ReadText(stream);   // issuer_uuid
                stream >> number;
                entry.issuerTransactionId = number;
                stream >> number;  // created_transaction_id
                otl_datetime time;
                stream >> time >> time;  // transaction_timestamp, created_timestamp
                entry.objectType = ReadInt32(stream);
                entry.operation = ReadInt32(stream);
            }
            stream.close();
            return attempt;
        });
    // The entries are moved out of the local list, which is not used afterwards, so their strings
    // need not be copied.
    changes.insert(changes.end(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
}

void CAutomationMapperGeneric::GetUuidsByReferencedStaticObject(const std::string& object,
                                                                UuidSet& clientTasks, UuidSet& serverTasks,
                                                                UuidSet& serverTriggers)
{
    // All three lookups run in the same attempt, and the caller's sets are merged only when every
    // one of them has succeeded.
    const ReferringObjects found = Run(
        [&](CTransactionWork& work)
        {
            ReferringObjects attempt;
            InsertFound(attempt.serverTasks,
                        [&](auto& list) { ServerTaskGetUuidsByReferencedSo(work, object, list); });
            InsertFound(attempt.serverTriggers,
                        [&](auto& list) { ServerTriggerGetUuidsByReferencedSo(work, object, list); });
            InsertFound(attempt.clientTasks,
                        [&](auto& list) { ClientTaskGetUuidsByReferencedSo(work, object, list); });
            return attempt;
        });
    found.MergeInto(clientTasks, serverTasks, serverTriggers);
}

// Works like GetUuidsByReferencedStaticObject, but each kind has its own package query, run
// through RunReferencedPackageQuery.
void CAutomationMapperGeneric::GetUuidsByReferencedPackage(const RepositoryPackage& package,
                                                           UuidSet& clientTasks, UuidSet& serverTasks,
                                                           UuidSet& serverTriggers)
{
    const ReferringObjects found = Run(
        [&](CTransactionWork& work)
        {
            ReferringObjects attempt;
            InsertFound(attempt.serverTasks,
                        [&](auto& list) {
                            RunReferencedPackageQuery(
                                work, AutomationCalls::kServerTaskGetUuidsByReferencedPkg, package, list);
                        });
            InsertFound(attempt.serverTriggers,
                        [&](auto& list) {
                            RunReferencedPackageQuery(
                                work, AutomationCalls::kServerTriggerGetUuidsByReferencedPkg, package, list);
                        });
            InsertFound(attempt.clientTasks,
                        [&](auto& list) {
                            RunReferencedPackageQuery(
                                work, AutomationCalls::kClientTaskGetUuidsByReferencedPkg, package, list);
                        });
            return attempt;
        });
    found.MergeInto(clientTasks, serverTasks, serverTriggers);
}

void CAutomationMapperGeneric::GetReferencedPackages(std::int32_t packageType, Packages& valid,
                                                     Packages& invalid)
{
    // Lets one attempt return both lists together, so the caller gets either both or neither.
    struct Found
    {
        Packages valid;
        Packages invalid;
    };
    Found found = Run(
        [&](CTransactionWork& work)
        {
            Found attempt;
            COtlNocommitLobStream stream = OpenRead(work, AutomationCalls::kGetReferencedPackages);
            stream << packageType;
            while (!stream.eof())
            {
                // Any value other than zero puts the package into the valid list. The flag is the
                // first column, so it is kept until the package has been read completely.
                const std::int32_t isValid = ReadInt32(stream);
                ReadInt32(stream);  // reference_type, the one asked for
                RepositoryPackage package;
                package.set_package_type(static_cast<RepositoryPackage::PackageType>(packageType));
                package.set_package_app_id(ReadText(stream));
                package.set_package_version(ReadText(stream));
                package.set_package_os(ReadText(stream));
                // The text has to be read before is_null is asked, because is_null refers to the
                // value read last. A NULL language leaves the field unset instead of setting it to
                // an empty text.
                const std::string language = ReadText(stream);
                if (!stream.is_null())
                    package.set_package_lang(language);
                (isValid != 0 ? attempt.valid : attempt.invalid).push_back(std::move(package));
            }
            stream.close();
            return attempt;
        });
    valid.insert(valid.end(), found.valid.begin(), found.valid.end());
    invalid.insert(invalid.end(), found.invalid.begin(), found.invalid.end());
}

void CAutomationMapperGeneric::GetServerTaskUuidsByType(std::int32_t taskType, UuidTexts& tasks)
{
    // Run finishes before AppendCollected is entered, so an exception leaves the caller's list
    // unchanged. The body refers to the parameters by reference, which holds because it is run
    // before this method returns.
    AppendCollected(tasks,
                    Run(Collecting<UuidTexts>([&](CTransactionWork& work, UuidTexts& attempt)
                                              { ServerTaskGetUuidsByType(work, taskType, attempt); })));
}

void CAutomationMapperGeneric::GetServerTaskUuidsByUser(const std::string& user, UuidTexts& tasks)
{
    AppendCollected(tasks, Run(Collecting<UuidTexts>([&](CTransactionWork& work, UuidTexts& attempt)
                                                     { ServerTaskGetUuidsByUser(work, user, attempt); })));
}

void CAutomationMapperGeneric::GetServerTriggerUuidsForTask(const std::string& task, UuidTexts& triggers)
{
    AppendCollected(triggers,
                    Run(Collecting<UuidTexts>([&](CTransactionWork& work, UuidTexts& attempt)
                                              { ServerTriggerGetUuidsForTask(work, task, attempt); })));
}

// Loads all client tasks and picks the matching types in memory; an empty type set therefore
// removes nothing. Unlike the lookups above, it replaces the contents of the output list instead
// of appending to it.
void CAutomationMapperGeneric::RemoveClientTasksByType(const std::string& user,
                                                       const std::set<std::int32_t>& taskTypes,
                                                       UuidTexts& removed)
{
    removed = Run(
        [&](CTransactionWork& work)
        {
            UuidTexts attempt;
            std::vector<std::shared_ptr<CClientTaskRecord>> tasks;
            CClientTaskRecord::LoadAll(work, tasks);
            for (const auto& task : tasks)
            {
                if (taskTypes.count(task->taskType) == 0)
                    continue;
                // Removal here means setting the flag and storing the task again under the guard
                // it was loaded with; the row itself is not deleted by this method.
                task->removed = true;
                task->Store(work, user, task->guard);
                attempt.push_back(boost::uuids::to_string(task->uuid));
            }
            return attempt;
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
