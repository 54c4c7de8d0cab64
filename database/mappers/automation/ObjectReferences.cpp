// The static-object and repository-package references of tasks and triggers, and existence checks.
#include <fmt/format.h>

#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/ClientTaskRecord.h"
#include "database/mappers/automation/ClientTriggerRecord.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/mappers/automation/ReferenceCalls.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/mappers/automation/SystemUser.h"
#include "database/mappers/certificates/Certificate.h"
#include "database/staff/StaffUser.h"
#include "database/staff/StaffUserGroup.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// Static object types whose existence a reference can name.
constexpr std::int32_t kStaticGroup = 10;
constexpr std::int32_t kComputer = 11;
constexpr std::int32_t kPeerCertificate = 31;
constexpr std::int32_t kDynamicGroup = 70;
constexpr std::int32_t kReportTemplate = 90;
// The logged operation that makes ObjectExists count a report template as gone; with a different
// operation number the template still exists.
constexpr std::int32_t kRemovedOperation = 3;

// Builds the call's SQL for the work's database type and opens a one-row stream on the work's
// connection. Callers write their arguments in the order of the bind list, since OTL matches
// values to placeholders by position. lobMode is turned on just for the call here that reads text
// columns back; the remove, store and add calls leave it off.
COtlNocommitLobStream Open(CTransactionWork& work, const ProcedureCall& call, bool lobMode = false)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return COtlNocommitLobStream(1, sql.c_str(), work.GetConnection(), lobMode, kAutomationLoadPieceSize);
}

/// Whether the hierarchy holds the uuid as a group of the wanted kind.
bool GroupOfKind(CHierarchyMap& hierarchy, const std::string& uuid, bool dynamic)
{
    // A uuid the hierarchy does not hold as a group is an ordinary "no", while a group of an
    // unexpected type is treated as an error below.
    const auto group = hierarchy.GetGroupByUuidText(uuid);
    if (!group)
        return false;
    // The type is checked before the comparison because that comparison only tells 70 from not 70:
    // without the check an unknown type would pass as a static group.
    const std::int32_t kind = group->GetObjectType();
    if (kind != kStaticGroup && kind != kDynamicGroup)
        throw std::runtime_error("IsDynamic: Unknown group type");
    // Both sides must agree: a group of type 70 asked for as static gives true == false, so the
    // answer is false, and a group of type 10 asked for as static gives false == false, so it is
    // true.
    return (kind == kDynamicGroup) == dynamic;
}

// Answers existence by loading a whole record and keeping only the result. The caller passes a
// freshly built record, so a type that needs constructor arguments, such as the client trigger,
// works the same way as the default-built ones.
template <typename Record>
bool Loads(CTransactionWork& work, const std::string& uuid, Record record)
{
    // The loaded data dies with the parameter; the record is a by-value copy, so nothing reaches
    // the caller but the flag.
    return record.Load(work, uuid);
}

/// The stored server task or trigger's references replaced for the system user when the guard allows it.
template <typename Record, typename Replace>
bool SetSystemReferences(const char* operation, const std::string& user, const std::string& owner,
                         std::int64_t guard, Replace&& replace, auto&& run)
{
    // Runs before the work is started, so a refused user causes no database access here.
    RequireSystemUser(operation, user);
    // The callers hand in Run through a lambda because this helper is a free function and not a
    // member of the mapper. The result of the body comes back to the caller through it.
    return run(
        [&](CTransactionWork& work)
        {
            Record record;
            // Load has to come first, since the version guard compared here is the stored one it
            // fills in. With a stored guard of 7, a caller's 6 is stale and gives false, while 7
            // or 8 goes on. A missing owner gives false too, and in both cases no reference has
            // been touched yet.
            if (!record.Load(work, owner) || guard < record.GetVersionGuard())
                return false;
            // Runs in the same work as the load, so the id and uuid written with the references
            // belong to the row that was just checked.
            replace(work, record);
            return true;
        });
}

}  // namespace

// Throws unless the user is the system user, and returns nothing otherwise. The public setters for
// stored tasks and triggers pass through it by way of SetSystemReferences; the operation name only
// serves the error text.
void RequireSystemUser(const char* operation, const std::string& user)
{
    if (user != kSystemUser)
        throw std::runtime_error(
            fmt::format("AutomationManagementMapper: {}: Call is not allowed for the current "
                        "user [UUID={}] because they are not a system user.",
                        operation, user));
}

// Finds the type of the uuid in the change log first and then asks the store that owns that type.
// A uuid the log does not know is reported as not existing without further lookups.
bool CAutomationManagementMapper::ObjectExists(CTransactionWork& work, const std::string& uuid)
{
    // GetObjectType fills both values; they are used only after it has returned true.
    std::int32_t type = -1;
    std::int32_t operation = -1;
    if (!CDatabaseRecord::ChangesMapperOf(work).GetObjectType(work, uuid, type, operation))
        return false;
    // No record class reads report templates here: the change log decides.
    if (type == kReportTemplate)
        return operation != kRemovedOperation;
    // Types outside the switch of the overload make this throw instead of returning false, so a
    // new kind of referenced object needs a case there before it can be named in a reference.
    return ObjectExists(work, uuid, type);
}

// Existence for a type the caller already knows. Groups and computers are answered from the
// hierarchy, the other supported types by loading their record in the given work. The switch has
// no case named for report templates, which is why the overload above settles them before calling
// this one.
bool CAutomationManagementMapper::ObjectExists(CTransactionWork& work, const std::string& uuid,
                                               std::int32_t objectType)
{
    switch (objectType)
    {
        case kStaticGroup:
            return GroupOfKind(Hierarchy(), uuid, false);
        case kDynamicGroup:
            return GroupOfKind(Hierarchy(), uuid, true);
        case kComputer:
            // A computer needs no check of its kind, unlike the two group types, so a found entry
            // is enough.
            return Hierarchy().GetComputer(uuid) != nullptr;
        case kPeerCertificate:
            return Loads(work, uuid, CCertificate());
        case CServerTaskRecord::kObjectType:
            return Loads(work, uuid, CServerTaskRecord());
        case CClientTaskRecord::kObjectType:
            return Loads(work, uuid, CClientTaskRecord());
        // Client triggers are logged under three types, one per kind of target, and one record
        // class serves them all. The type is handed to its constructor so that the record knows
        // which of the three it stands for.
        case CClientTriggerRecord::kStaticGroupTarget:
        case CClientTriggerRecord::kDynamicGroupTarget:
        case CClientTriggerRecord::kComputerTarget:
            return Loads(work, uuid, CClientTriggerRecord(objectType));
        case CServerTriggerRecord::kObjectType:
            return Loads(work, uuid, CServerTriggerRecord());
        case CStaffUser::kObjectType:
            return Loads(work, uuid, CStaffUser());
        case CStaffUserGroup::kObjectType:
            return Loads(work, uuid, CStaffUserGroup());
        default:
            throw std::runtime_error(fmt::format(
                "AutomationManagementMapper: ObjectExists: Type {} of the provided object is not supported.",
                objectType));
    }
}

// Tells whether the uuid names a server. ReplaceStaticObjectReferences asks this separately, after
// ObjectExists has said no, to tell a server from a uuid that names nothing.
bool CAutomationManagementMapper::ServerExists(CTransactionWork& work, const std::string& uuid)
{
    COtlNocommitLobStream stream = Open(work, ReferenceCalls::kServerGetByUuid, true);
    stream << UuidToBinary(uuid);
    bool found = false;
    // The loop runs to the end of the result even though one row would settle the answer; no rows
    // leave found false.
    while (!stream.eof())
    {
        // id, uuid, identificator, comment, mask: read so the rows stay aligned.
        ReadInt32(stream);
        for (int column = 0; column < 4; ++column)
            ReadText(stream);
        found = true;
    }
    return found;
}

// Replaces the whole set of an owner: everything stored is removed, then each reference that names
// an existing object is stored again. An empty list therefore just clears the owner. The routine
// names are parameters, so client tasks, server tasks and server triggers share this code. An
// exception in the loop comes after the removal has run, so the caller must keep both in one work.
void CAutomationManagementMapper::ReplaceStaticObjectReferences(
    CTransactionWork& work, const char* removeRoutine, const char* storeRoutine, const std::string& user,
    std::int32_t ownerId, const std::string& ownerUuid, const UuidTexts& references, bool read, bool use,
    bool write)
{
    {
        // The block ends this stream before the loop opens further statements on the same
        // connection.
        COtlNocommitLobStream remove = Open(work, {removeRoutine, ":p1<raw[16]>"});
        remove << ownerUuid;
        remove.close();
    }
    // A reference takes one of three ways: an existing object gets a row, a server is passed over
    // without a row, and a uuid that is neither goes to AuthorizeUser. A duplicate in the list is
    // handled again in full, with its own store call.
    for (const std::string& reference : references)
    {
        if (ObjectExists(work, reference))
        {
            if (read || write)
                Hierarchy().AuthorizeUser(user, reference, read, use, write);
            // A new stream is opened per reference and closed before the next lookup, because
            // ObjectExists and ServerExists run their own statements on this work in between.
            COtlNocommitLobStream store =
                Open(work, {storeRoutine, ReferenceCalls::kStoreReferenceArguments});
            store << ownerId << ownerUuid << UuidToBinary(reference);
            store.close();
        }
        else if (!ServerExists(work, reference))
        {
            // A uuid of nothing stores no row; the check only refuses a user
            // or a text that the hierarchy does not know.
            Hierarchy().AuthorizeUser(user, reference, read, use, write);
        }
    }
}

// The package counterpart of ReplaceStaticObjectReferences, with the same remove-then-add order.
// Packages are written as given, with no existence lookup, and the user is accepted but left
// unnamed because nothing here depends on it.
void CAutomationManagementMapper::ReplaceRepositoryReferences(
    CTransactionWork& work, const char* removeRoutine, const char* addRoutine, const std::string&,
    std::int32_t ownerId, const std::string& ownerUuid, const Packages& packages)
{
    {
        COtlNocommitLobStream remove = Open(work, {removeRoutine, ":p1<raw[16]>"});
        remove << ownerUuid;
        remove.close();
    }
    for (const RepositoryPackage& package : packages)
    {
        COtlNocommitLobStream add = Open(work, {addRoutine, ReferenceCalls::kAddPackageArguments});
        // Seven values must follow the order of kAddPackageArguments: owner id, owner uuid, type,
        // application id, version, system and, last, language. The enum is cast to int to match
        // the integer bind of the third one.
        add << ownerId << ownerUuid << static_cast<int>(package.package_type()) << package.package_app_id()
            << package.package_version() << package.package_os();
        // The language is optional in the package. It still needs a value for the last bind, so a
        // missing one is written as NULL, which also keeps it apart from a language that is set
        // but empty.
        if (package.has_package_lang())
            add << package.package_lang();
        else
            add << otl_null();
        add.close();
    }
}

// The one wrapper here that lets its caller choose the access flags; those for server tasks and
// server triggers pass false for all three.
void CAutomationManagementMapper::SetClientTaskStaticObjectReferences(
    CTransactionWork& work, const std::string& user, std::int32_t taskId, const std::string& taskUuid,
    const UuidTexts& references, bool read, bool use, bool write)
{
    ReplaceStaticObjectReferences(work, ReferenceCalls::kClientTaskObjects.removeAll.procedure,
                                  ReferenceCalls::kClientTaskObjects.store.procedure, user, taskId, taskUuid,
                                  references, read, use, write);
}

void CAutomationManagementMapper::ReplaceClientTaskRepositoryReferences(CTransactionWork& work,
                                                                        const std::string& user,
                                                                        std::int32_t taskId,
                                                                        const std::string& taskUuid,
                                                                        const Packages& packages)
{
    ReplaceRepositoryReferences(work, ReferenceCalls::kClientTaskPackages.removeAll.procedure,
                                ReferenceCalls::kClientTaskPackages.add.procedure, user, taskId, taskUuid,
                                packages);
}

// Replaces both kinds of reference of a server task in the given work. It neither loads the task
// nor checks the user or the version guard; SetServerTaskObjectReferences does that before calling
// it.
void CAutomationManagementMapper::ReplaceServerTaskReferences(CTransactionWork& work, const std::string& user,
                                                              std::int32_t taskId,
                                                              const std::string& taskUuid,
                                                              const UuidTexts& references,
                                                              const Packages& packages)
{
    // With read and write false, existing objects are stored without an authorization call;
    // AuthorizeUser is reached only for a uuid that names neither an object nor a server.
    ReplaceStaticObjectReferences(work, ReferenceCalls::kServerTaskObjects.removeAll.procedure,
                                  ReferenceCalls::kServerTaskObjects.store.procedure, user, taskId, taskUuid,
                                  references, false, false, false);
    ReplaceRepositoryReferences(work, ReferenceCalls::kServerTaskPackages.removeAll.procedure,
                                ReferenceCalls::kServerTaskPackages.add.procedure, user, taskId, taskUuid,
                                packages);
}

// The same two steps as for server tasks, with the trigger routines. The id and uuid must belong
// to the same trigger, since removal goes by uuid alone while new rows carry both.
void CAutomationManagementMapper::ReplaceServerTriggerReferences(
    CTransactionWork& work, const std::string& user, std::int32_t triggerId, const std::string& triggerUuid,
    const UuidTexts& references, const Packages& packages)
{
    ReplaceStaticObjectReferences(work, ReferenceCalls::kServerTriggerObjects.removeAll.procedure,
                                  ReferenceCalls::kServerTriggerObjects.store.procedure, user, triggerId,
                                  triggerUuid, references, false, false, false);
    ReplaceRepositoryReferences(work, ReferenceCalls::kServerTriggerPackages.removeAll.procedure,
                                ReferenceCalls::kServerTriggerPackages.add.procedure, user, triggerId,
                                triggerUuid, packages);
}

// Checks the user, loads the trigger, compares the guard and replaces its references, all but the
// user check inside one Run. False means that the trigger is missing or the caller's guard is
// older than the stored one.
bool CAutomationManagementMapper::SetServerTriggerObjectReferences(const std::string& user,
                                                                   const std::string& trigger,
                                                                   std::int64_t& guard,
                                                                   const UuidTexts& references,
                                                                   const Packages& packages)
{
    return SetSystemReferences<CServerTriggerRecord>(
        "SetServerTriggerObjectReferences", user, trigger, guard,
        [&](CTransactionWork& work, const CServerTriggerRecord& record) {
            // The id and uuid come from the loaded record, not from the caller, who knows just the
            // uuid text.
            ReplaceServerTriggerReferences(work, user, record.id, record.GetObjectUuid(), references,
                                           packages);
        },
        [&](auto&& body) { return Run(kWorkName, nullptr, body); });
}

bool CAutomationManagementMapper::SetServerTaskObjectReferences(const std::string& user,
                                                                const std::string& task, std::int64_t& guard,
                                                                const UuidTexts& references,
                                                                const Packages& packages)
{
    return SetSystemReferences<CServerTaskRecord>(
        "SetServerTaskObjectReferences", user, task, guard,
        [&](CTransactionWork& work, const CServerTaskRecord& record)
        { ReplaceServerTaskReferences(work, user, record.id, record.GetObjectUuid(), references, packages); },
        [&](auto&& body) { return Run(kWorkName, nullptr, body); });
}

// Follows the same path as the server task version, but calls two separate steps because client
// tasks have no combined replace method here.
bool CAutomationManagementMapper::SetClientTaskObjectReferences(const std::string& user,
                                                                const std::string& task, std::int64_t& guard,
                                                                const UuidTexts& references,
                                                                const Packages& packages)
{
    return SetSystemReferences<CClientTaskRecord>(
        "SetClientTaskObjectReferences", user, task, guard,
        [&](CTransactionWork& work, const CClientTaskRecord& record)
        {
            SetClientTaskStaticObjectReferences(work, user, record.id, record.GetObjectUuid(), references,
                                                false, false, false);
            ReplaceClientTaskRepositoryReferences(work, user, record.id, record.GetObjectUuid(), packages);
        },
        [&](auto&& body) { return Run(kWorkName, nullptr, body); });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
