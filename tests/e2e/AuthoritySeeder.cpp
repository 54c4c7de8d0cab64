// Stores a certification authority into an installed database through the
// security store's mapper and reads it back through the server's certificate
// store: authority-seeder <connection string>. The mappers come from the
// database builder as the database module assembles it, so the run shows that
// the mapper set files the security store (type 1) and the certificate read
// mapper (type 3). The built-in administrator, with write on certificates, is
// seeded first. Prints "stored <uuid>" and "store holds <n> certificates,
// <m> the stored one"; fails when a step fails or the store lacks it.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/dialect/SqlHelpers.h"
#include "database/engines/DBBuilders.h"
#include "database/engines/testing/BuiltMappers.h"
#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/ConnectionPool.h"
#include "database/security/CertStoreReadMapper.h"
#include "database/security/SecurityManagementMapper.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "pki/usermanager/CertStoreReadMapperAdapter.h"

namespace
{

using Brix::Common::Database::MapperType;
using Brix::Testing::BuildMysqlMappers;
using Brix::Testing::BuiltMappers;
using Brix::Testing::CAccessSeed;

const char* const kAdministrator = "00000000-0000-0000-7002-000000000002";
const char* const kRootGroup = "00000000-0000-0000-7001-000000000001";
const char* const kCertificatesAccessType = "00000000-0000-0000-7004-000000000014";

CAccessSeed::Uuid U(const std::string& text)
{
    return Brix::Database::Common::DAL::OdbcOtl::ParseUuid(text);
}

/// The root groups and the administrator in a group whose permission set
/// grants every right on certificates.
void SeedAdministrator(const std::string& connectionString)
{
    const auto group = U("00000000-0000-0000-0e2e-000000000021");
    const auto set = U("00000000-0000-0000-7009-000000000002");
    CAccessSeed seed;
    seed.staticGroups = {{1, U(kRootGroup), {}, 0, "All"}};
    seed.users = {{11, U(kAdministrator), "Administrator", {}}};
    seed.securityGroups = {{21, group, "Administrators"}};
    seed.memberships = {{21, group, 11, U(kAdministrator)}};
    seed.permissionSets = {{31, set, "Administrator"}};
    seed.permissionSetRows = {{31, U(kRootGroup), false, false, false},
                              {31, U(kCertificatesAccessType), true, true, true}};
    seed.assignments = {{31, set, 21, group}};
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    CAccessSeed::WriteFirstStartRows(connection);
    seed.Write(connection);
    connection.logoff();
}

/// The builder with its mappers over a pool, as the database module makes
/// them.
struct CBuiltMappers
{
    explicit CBuiltMappers(const std::string& connectionString)
    {
        BuiltMappers built = BuildMysqlMappers(connectionString);
        builder = std::move(built.builder);
        pool = std::move(built.pool);
        transactionManager = std::move(built.transactionManager);
    }
    ~CBuiltMappers()
    {
        transactionManager.reset();
        builder.reset();
        pool->Shutdown();
    }

    std::shared_ptr<Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder> builder;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> transactionManager;
};

Brix::Common::DataDefinition::Common::UTCTime Date(int year)
{
    Brix::Common::DataDefinition::Common::UTCTime time;
    time.set_year(year);
    time.set_month(1);
    time.set_day(1);
    return time;
}

int Run(const std::string& connectionString)
{
    // The mappers write to the trace log, which must exist before them.
    Brix::Common::TraceLog::TraceLogSettings settings;
    settings.traceLogFile = (std::filesystem::temp_directory_path() / "brix-authority-seeder.log").string();
    Brix::Common::TraceLog::LoggersModuleState::InitializeLoggers(settings);
    SeedAdministrator(connectionString);
    CBuiltMappers built(connectionString);
    const auto security = std::dynamic_pointer_cast<Brix::Common::Database::ISecurityManagementMapper>(
        built.builder->GetMapper(MapperType::SecurityManagementMapper));
    const auto certificates = std::dynamic_pointer_cast<Brix::Common::Database::ICertStoreReadMapper>(
        built.builder->GetMapper(MapperType::CertStoreReadMapper));
    if (!security || !certificates)
    {
        std::cerr << "the mapper set lacks the security store or the certificate read mapper\n";
        return 1;
    }
    // No mapper of the set reads the access hierarchy's groups yet: the
    // test's loaders do, the mapper keeps loading the users.
    auto& groups =
        dynamic_cast<Brix::Database::Common::DAL::OdbcOtl::Server::CSecurityManagementMapper&>(*security)
            .GetAccessHierarchy();
    const auto usersLoader = groups.usersLoader;
    Brix::Testing::InstallLoaders(groups, built.pool,
                                  Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL);
    groups.usersLoader = usersLoader;
    security->InitializeAcl();

    const std::string derText = "e2e authority " + Brix::Common::Library::GenerateRandomBytes(8);
    const std::vector<std::uint8_t> der(derText.begin(), derText.end());
    const std::string key = Brix::Common::Library::GenerateRandomBytes(256);
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification stored;
    security->StoreCertificationAuthority(nullptr, kAdministrator, "end-to-end", "CN=E2E Root", Date(2024),
                                          Date(2034), std::vector<std::uint8_t>(key.begin(), key.end()), der,
                                          stored);
    std::cout << "stored " << stored.uuid().uuid() << "\n";

    using Brix::Common::Library::CertificateUserManager::CCertStoreReadMapperAdapter;
    bool failed = false;
    CCertStoreReadMapperAdapter store(certificates,
                                      [&](const std::string& text)
                                      {
                                          failed = true;
                                          std::cerr << text << "\n";
                                      });
    if (!store.Open())
        return 1;
    int held = 0;
    int matching = 0;
    for (auto* certificate = store.EnumCertificates(nullptr); certificate;
         certificate = store.EnumCertificates(certificate))
    {
        ++held;
        if (std::vector<std::uint8_t>(certificate->Encoded,
                                      certificate->Encoded + certificate->EncodedLength) == der)
            ++matching;
    }
    std::cout << "store holds " << held << " certificates, " << matching << " the stored one\n";
    return failed || matching != 1 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: authority-seeder <connection string>\n";
        return 2;
    }
    try
    {
        return Run(argv[1]);
    }
    catch (const std::exception& error)
    {
        std::cerr << "authority-seeder: " << error.what() << "\n";
        return 1;
    }
}
