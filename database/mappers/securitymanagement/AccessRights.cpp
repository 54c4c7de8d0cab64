#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/securitymanagement/BuiltInUuids.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using RawUuid = boost::uuids::uuid;
using AccessRow = CUserSecurity::CAccessRow;

using BuiltInUuids::kNoHomeGroup;
using BuiltInUuids::kRootUser;
/// The access types that every user holds with read, use and write.
constexpr const char* kBuiltInAccessTypes[] = {"00000000-0000-0000-7004-000000000009",
                                               "00000000-0000-0000-7004-000000000010",
                                               "00000000-0000-0000-7004-000000000011"};
/// Per-subtype access types: server tasks (1xyz), client tasks (2xyz) and
/// server triggers (3xyz); a right on a server task's type also reaches its
/// trigger's and back, and one on a client task's type is written again.
constexpr const char* kServerTaskFamily = "00000000-0000-0000-7004-000000001";
constexpr const char* kClientTaskFamily = "00000000-0000-0000-7004-000000002";
constexpr const char* kServerTriggerFamily = "00000000-0000-0000-7004-000000003";
constexpr std::size_t kSubtypeDigits = 3;
/// A right on the server tasks' access type also reaches server triggers.
constexpr const char* kServerTasks = "00000000-0000-0000-7004-000000000017";
constexpr const char* kServerTriggers = "00000000-0000-0000-7004-000000000041";

constexpr int kMaxLongSize = 32768;
constexpr std::uint64_t kAccessTypeNotAvailable = 0x000000010000010FULL;

RawUuid ParseUuid(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

/// The object that a right on the entry's object also reaches; empty for
/// none.
std::optional<std::string> DerivedObject(const std::string& object)
{
    const std::string family = object.substr(0, object.size() - kSubtypeDigits);
    const std::string subtype = object.substr(object.size() - kSubtypeDigits);
    if (family == kServerTaskFamily)
        return kServerTriggerFamily + subtype;
    if (family == kServerTriggerFamily)
        return kServerTaskFamily + subtype;
    if (family == kClientTaskFamily)
        return object;
    if (object == kServerTasks)
        return std::string(kServerTriggers);
    return std::nullopt;
}

/// Appends the derived entries of the user's own entries, then the built-in
/// ones.
void CompleteEntries(CUserSecurity::CUser& user)
{
    const std::size_t own = user.accessRows.size();
    for (std::size_t i = 0; i < own; ++i)
    {
        const AccessRow entry = user.accessRows[i];
        if (const auto derived = DerivedObject(boost::uuids::to_string(entry.object)))
            user.accessRows.push_back(
                {entry.permissionSet, ParseUuid(*derived), entry.read, entry.use, entry.use || entry.write});
    }
    for (const char* accessType : kBuiltInAccessTypes)
        user.accessRows.push_back({RawUuid{}, ParseUuid(accessType), true, true, true});
}

}  // namespace

void CSecurityManagementMapper::LoadUsers(UserRecords& users)
{
    RunFrame({}, [&](FrameContext& context) { ReadAccessRights(context.work, users); });
}

void CSecurityManagementMapper::ReadAccessRights(CTransactionWork& work, UserRecords& users)
{
    const RawUuid noHomeGroup = ParseUuid(kNoHomeGroup);
    // Ordered by the raw uuid bytes, which is the order handed out.
    std::map<RawUuid, std::shared_ptr<CUserSecurity::CUser>> byUuid;
    {
        const std::string sql =
            GetProcedureCallSql(work.GetDatabaseType(), "usp_security_users_load_access_rights", "");
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
        while (!stream.eof())
        {
            RawUuid userUuid{};
            RawUuid homeGroup{};
            AccessRow row;
            stream >> userUuid >> homeGroup >> row.permissionSet >> row.object >> row.read >> row.use >>
                row.write;
            auto& user = byUuid[userUuid];
            if (!user)
            {
                user = std::make_shared<CUserSecurity::CUser>();
                user->userUuid = userUuid;
                user->homeGroup = homeGroup == noHomeGroup ? RawUuid{} : homeGroup;
            }
            user->accessRows.push_back(row);
        }
    }
    users.clear();
    users.reserve(byUuid.size());
    for (auto& [uuid, user] : byUuid)
    {
        CompleteEntries(*user);
        users.push_back(std::move(user));
    }
}

void CSecurityManagementMapper::ReloadAccessRights(AccessModifier& modifier, StaffLock& staff,
                                                   CTransactionWork& work)
{
    // Each hierarchy derives its own data into the records: they get a
    // reading each.
    UserRecords forAccess;
    ReadAccessRights(work, forAccess);
    modifier.UpdateUsers(forAccess);
    modifier.MarkSecurityChanged();
    UserRecords forStaff;
    ReadAccessRights(work, forStaff);
    staff.UpdateUsers(forStaff);
}

void CSecurityManagementMapper::CheckAccessRights(AccessModifier& modifier, StaffLock& staff,
                                                  const std::string& actingUser,
                                                  const std::vector<AccessRight>& requested)
{
    if (actingUser == kRootUser)
        return;
    std::vector<CHierarchyMap::CAccessRightRequest> request;
    request.reserve(requested.size());
    for (const auto& right : requested)
        request.push_back({right.resourceuuid().uuid(), static_cast<std::int32_t>(right.accesstype())});
    std::vector<CHierarchyMap::CUnresolvedRight> unresolved;
    modifier.CheckUserAccessRights(actingUser, request, unresolved);
    for (const auto& right : unresolved)
    {
        bool isStaffGroup = false;
        try
        {
            isStaffGroup = staff.hierarchy->groups.count(ParseUuid(right.accessType)) != 0;
        }
        catch (const std::runtime_error&)
        {
            // Not a uuid: no group of the staff hierarchy either.
        }
        if (!isStaffGroup)
            throw Brix::Common::Module::CLocalizedException("CheckAccessRights: access type " +
                                                                right.accessType +
                                                                " is not available to the current user",
                                                            kAccessTypeNotAvailable);
        staff.AuthorizeUser(actingUser, right.accessType, right.level > 0, right.level > 1);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
