// Native console log-ins through the security store mapper on an installed
// scratch database of the test server (BRIX_TEST_ODBC), against the bare
// PBKDF2-HMAC-SHA-256 derivation with the same parameters (310,000
// iterations, 32-byte key, 64-byte salt) in the same run, and the four
// refusals of a log-in: an unknown login, a disabled account, a wrong
// password and a password of 1,025 bytes. A log-in runs the whole operation:
// the access hierarchy's exclusive modifier, the staff hierarchy's lock, the
// unit of work, the login lookup, the user's record, the verification, the
// user context and the access list at commit. The first benchmark runs a
// log-in and a bare derivation in each iteration and reports both rates and
// "vs_bare", the log-ins per second divided by the derivations per second;
// the refusals report their time per call, which should match the log-in's
// so that a refusal does not tell by its time why it came.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <tuple>

#include <boost/uuid/string_generator.hpp>

#include "bench/BenchPool.h"
#include "bench/DatabaseBenchSupport.h"
#include "bench/LogInAgainstDerivation.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/staff/StaffUserGroupHierarchy.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/security/UserContext.h"

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Library::CPasswordHashRecord;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Mapper = CSecurityManagementMapper;

constexpr const char* kRootGroup = "00000000-0000-0000-7001-000000000001";
constexpr const char* kStaffRoot = "00000000-0000-0000-7021-000000000000";
constexpr const char* kActive = "00000000-0000-0000-0e42-000000000001";
constexpr const char* kDisabled = "00000000-0000-0000-0e42-000000000002";

boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

std::string Hex(const std::string& bytes)
{
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes)
    {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

/// 24 characters from the secure random source, new for every run.
std::string RandomPassword()
{
    return Hex(Brix::Common::Library::GenerateRandomBytes(12));
}

/// The installed database with two native users of one password, the second
/// disabled, both hierarchies and the mapper over them.
struct Setting
{
    Setting()
        : database("brixbenchnativelogin"),
          pool(Brix::Bench::MakeBenchPool(database.ConnectionString())),
          password(RandomPassword())
    {
        otl_connect connection;
        connection.rlogon(database.ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        Brix::Testing::CAccessSeed seed;
        const auto group = U("00000000-0000-0000-0e42-000000000011");
        seed.staticGroups = {{1, U(kRootGroup), {}, 0, "All"}};
        seed.users = {{920001, U(kActive), "benchuser", {}}, {920002, U(kDisabled), "benchoff", {}}};
        seed.securityGroups = {{920011, group, "benchusers"}};
        seed.memberships = {{920011, group, 920001, U(kActive)}, {920011, group, 920002, U(kDisabled)}};
        seed.Write(connection);
        CPasswordHashRecord record("", "");
        record.SetPassword(password);
        const auto [text, salt] = record.Serialize();
        const auto staffRoot = U(kStaffRoot);
        const std::string statements[] = {
            "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, "
            "parent_staff_group_uuid, removed, name, description) VALUES (201, X'" +
                Hex(std::string(staffRoot.begin(), staffRoot.end())) + "', 0, NULL, 0, 'Staff', '')",
            "UPDATE tbl_security_users SET native = 1, user_password_hash = X'" + Hex(text) +
                "', user_password_salt = X'" + Hex(salt) +
                "', password_change_timestamp = UTC_TIMESTAMP(), password_expiration_interval_in_days = 90",
            "UPDATE tbl_security_users SET disabled = 1 WHERE user_login = 'benchoff'"};
        for (const auto& statement : statements)
            connection.direct_exec(statement.c_str());
        // The object ids and change-log rows that records load their guards from.
        for (const auto& [uuid, id, objectType] :
             {std::tuple{staffRoot, 201, 111}, std::tuple{U(kActive), 920001, 20},
              std::tuple{U(kDisabled), 920002, 20}})
        {
            const std::string bytes = "X'" + Hex(std::string(uuid.begin(), uuid.end())) + "'";
            connection.direct_exec(("INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (" +
                                    std::to_string(id) + ", " + bytes + ")")
                                       .c_str());
            connection.direct_exec(("INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, "
                                    "object_version, object_type) VALUES (" +
                                    bytes + ", 1, 1, " + std::to_string(objectType) + ")")
                                       .c_str());
        }
        connection.commit();
        connection.logoff();

        const auto logger = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Database);
        groups = std::make_shared<CHierarchyMap>(std::make_shared<CHierarchyMap>(nullptr, logger), logger);
        Brix::Testing::InstallLoaders(*groups, pool, DatabaseType::MySQL);
        staff = std::make_shared<CStaffUserGroupHierarchy>(kStaffRoot, logger);
        staff->usersLoader = groups->usersLoader;
        auto userSecurity = std::make_shared<CUserSecurityComposite>();
        userSecurity->AddMember(groups);
        userSecurity->AddMember(staff);
        userGroups = std::make_unique<CUserGroupsManagementMapper>(DatabaseType::MySQL, pool, staff.get(),
                                                                   &changes, groups.get());
        mapper = std::make_shared<Mapper>(DatabaseType::MySQL, pool, userSecurity, nullptr, groups.get(),
                                          staff.get(), &changes);
        changes.AddListener(mapper);
        mapper->InitializeAcl();
    }

    /// True when the log-in gave a context.
    bool LogIn(const std::string& login, const std::string& presented)
    {
        Mapper::TwoFactorHolder holder;
        Mapper::UserContextPtr context;
        mapper->AuthenticateNativeUser(
            nullptr, login, presented, nullptr, holder, [](Mapper::TwoFactorHolder&, std::int32_t) {},
            context);
        return context != nullptr;
    }

    /// True when the log-in was refused as a failed log-in.
    bool Refused(const std::string& login, const std::string& presented)
    {
        try
        {
            LogIn(login, presented);
        }
        catch (const Brix::Common::Security::CUserAuthenticationException& e)
        {
            return e.GetReason() == 1;
        }
        return false;
    }

    struct CTraceLog
    {
        CTraceLog() { Brix::Bench::StartTraceLog("brix-native-login-bench.log"); }
    } traceLog;
    Brix::Testing::CScratchDatabase database;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> pool;
    std::string password;
    CStaticObjectChangesMapper changes;
    std::shared_ptr<CHierarchyMap> groups;
    std::shared_ptr<CStaffUserGroupHierarchy> staff;
    std::unique_ptr<CUserGroupsManagementMapper> userGroups;
    std::shared_ptr<Mapper> mapper;
};

Setting& Seeded()
{
    static Setting setting;
    return setting;
}

void BM_NativeLogInAgainstBareDerivation(benchmark::State& state)
{
    auto& seeded = Seeded();
    Brix::Bench::LogInAgainstDerivation(
        state, seeded.password, [&seeded] { return seeded.LogIn("benchuser", seeded.password); },
        "the log-in gave no context");
}
BENCHMARK(BM_NativeLogInAgainstBareDerivation)->Unit(benchmark::kMillisecond)->UseRealTime();

/// One refusal per iteration, timed per call in milliseconds.
void Refusals(benchmark::State& state, const char* login, bool rightPassword, bool overlong)
{
    auto& seeded = Seeded();
    const std::string wrong = RandomPassword();
    const std::string presented =
        overlong ? std::string(1025, 'p') : (rightPassword ? seeded.password : wrong);
    for (auto _ : state)
    {
        if (!seeded.Refused(login, presented))
            state.SkipWithError("the log-in was not refused");
    }
}

void BM_RefusedUnknownLogin(benchmark::State& state)
{
    Refusals(state, "nobody", true, false);
}
void BM_RefusedDisabledAccount(benchmark::State& state)
{
    Refusals(state, "benchoff", true, false);
}
void BM_RefusedWrongPassword(benchmark::State& state)
{
    Refusals(state, "benchuser", false, false);
}
void BM_RefusedOverlongPassword(benchmark::State& state)
{
    Refusals(state, "benchuser", false, true);
}
BENCHMARK(BM_RefusedUnknownLogin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefusedDisabledAccount)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefusedWrongPassword)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefusedOverlongPassword)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
