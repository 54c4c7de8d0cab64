/*
 * Builds one installed and seeded scratch database with the mappers over it, and brings its
 * authentication data back to the installed state between tests. The constructor installs, seeds,
 * remembers the key-value rows, builds the mappers and the access lists, and finishes with a
 * Reset. The accessors hand out shared mappers from the resource, while the SQL helpers use
 * connections of their own and so see committed data. The test fixture holds one such database per
 * suite and resets it before each test.
 */
#include "security/authentication/testing/EnrollmentDatabase.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

#include <utility>
#include <vector>

#include "database/engines/testing/BuiltMappers.h"
#include "database/groups/InitialStaticGroupTokenMapper.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/module/DatabaseResource.h"
#include "database/odbc/OtlConnect.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenRegister.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "kernel/testing/LogCapture.h"

namespace Brix::Testing
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
namespace Database = Brix::Common::Database;

// Fails at once, naming the type number, both when the set has no such mapper and when the mapper
// lacks the interface: the cast gives null in either case. Callers therefore never receive a null
// pointer.
template <class TInterface>
std::shared_ptr<TInterface> MapperAs(Brix::Common::Kernel::IDatabaseResource& resource, std::int32_t type)
{
    auto mapper = std::dynamic_pointer_cast<TInterface>(resource.GetMapper(type));
    if (!mapper)
        throw std::runtime_error("the mapper set has no mapper of type " + std::to_string(type) +
                                 " with the interface the tests use");
    return mapper;
}

}  // namespace

// Members are destroyed in reverse order, so the scratch database, declared first, outlives the
// mappers and the resource that use it.
struct CEnrollmentDatabase::CParts
{
    CScratchDatabase database{"brixenrol"};
    BuiltMappers built;
    std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> resource;
    /// The key-value rows of the installation, as (key, value) in hexadecimal.
    std::vector<std::pair<std::string, std::string>> installedValues;
};

CEnrollmentDatabase::CEnrollmentDatabase() : m_parts(std::make_unique<CParts>())
{
    // The mappers write to the trace log; the log capture's program-wide
    // set-up provides it (referencing it links that set-up in).
    [[maybe_unused]] const CLogCapture traceLog;
    // Shared passwords and the ID token secret are stored scrambled.
    InstallProjectScrambleKeyTable();
    const std::string& cs = m_parts->database.ConnectionString();
    {
        // The block ends this connection before the mappers are built on the same database.
        otl_connect connection;
        connection.rlogon(cs.c_str(), 0);
        InstallFromTemplate(connection);
        Devices::WriteDeviceTree(connection);
        // The staff tree's root and the root group's object id, which the
        // security store's first access list build needs.
        CAccessSeed::WriteFirstStartRows(connection);
        // The mappers read over other connections, which see the installed and seeded rows only
        // after this commit.
        connection.commit();
        // The snapshot is taken before any mapper exists, so rows that mappers add later are not
        // part of it and Reset drops them. Hexadecimal keeps binary keys and values intact as
        // text.
        for (const auto& row :
             ResultRows(connection, "SELECT HEX(pair_key), HEX(pair_value) FROM tbl_key_value_pairs"))
            m_parts->installedValues.emplace_back(row.at(0), row.at(1));
        connection.logoff();
    }
    m_parts->built = BuildMysqlMappers(cs);
    m_parts->resource = std::make_shared<Brix::Database::Database::CDatabaseResource>(
        m_parts->built.pool, m_parts->built.builder, m_parts->built.transactionManager);

    // The set's mappers do not read the access hierarchy's groups: the test
    // loaders do, while the security store keeps loading the users. The
    // first access list build loads and publishes the tree.
    auto& security = dynamic_cast<Brix::Database::Common::DAL::OdbcOtl::Server::CSecurityManagementMapper&>(
        *m_parts->resource->GetMapper(Database::ISecurityManagementMapper::kMapperType));
    auto& hierarchy = security.GetAccessHierarchy();
    // InstallLoaders is given the whole hierarchy, so the store's users loader is kept aside and
    // put back before the access lists are built from it.
    const auto usersLoader = hierarchy.usersLoader;
    InstallLoaders(hierarchy, m_parts->built.pool, DatabaseType::MySQL);
    hierarchy.usersLoader = usersLoader;
    security.InitializeAcl();
    AddAclUsers(hierarchy, m_parts->built.pool, DatabaseType::MySQL, {Devices::kWriter, Devices::kReader});
    // Removes what building the mappers and the access lists may have written, so that the first
    // user starts from the same state as later ones.
    Reset();
}

// Lets go of the users of the pool before shutting it down: the resource, the transaction manager,
// then the builder. The scratch database goes last, with m_parts. A mapper pointer obtained from
// an accessor should not be kept beyond this point.
CEnrollmentDatabase::~CEnrollmentDatabase()
{
    m_parts->resource.reset();
    m_parts->built.transactionManager.reset();
    m_parts->built.builder.reset();
    if (m_parts->built.pool)
        m_parts->built.pool->Shutdown();
}

std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> CEnrollmentDatabase::Resource() const
{
    return m_parts->resource;
}

// The number is the type under which the mapper set files the mapper. It has to match the set's
// own numbering, otherwise MapperAs throws; the same holds for the accessors below.
std::shared_ptr<Database::IDeviceStorage> CEnrollmentDatabase::Devices() const
{
    return MapperAs<Database::IDeviceStorage>(*m_parts->resource, 41);
}

std::shared_ptr<Database::ICredentialStorage> CEnrollmentDatabase::Credentials() const
{
    return MapperAs<Database::ICredentialStorage>(*m_parts->resource, 42);
}

std::shared_ptr<Database::ISessionTokenRegister> CEnrollmentDatabase::SessionTokens() const
{
    return MapperAs<Database::ISessionTokenRegister>(*m_parts->resource, 43);
}

std::shared_ptr<Database::IKeyValueAccessMapper> CEnrollmentDatabase::KeyValues() const
{
    return MapperAs<Database::IKeyValueAccessMapper>(*m_parts->resource, 308);
}

std::shared_ptr<Database::IStaticGroupsManagementMapper> CEnrollmentDatabase::StaticGroups() const
{
    return MapperAs<Database::IStaticGroupsManagementMapper>(*m_parts->resource, 0);
}

std::shared_ptr<Database::IInitialStaticGroupTokenMapper> CEnrollmentDatabase::StaticGroupTokens() const
{
    return MapperAs<Database::IInitialStaticGroupTokenMapper>(*m_parts->resource, 0);
}

const std::string& CEnrollmentDatabase::ConnectionString() const
{
    return m_parts->database.ConnectionString();
}

void CEnrollmentDatabase::Execute(const std::string& sql) const
{
    ExecuteOn(ConnectionString(), sql);
}

std::string CEnrollmentDatabase::Rows(const std::string& sql) const
{
    return CommittedRowsText(ConnectionString(), sql);
}

// The key is sent in hexadecimal, so quotes and binary bytes in it cannot break the statement: the
// key "ab" becomes UNHEX('6162').
std::string CEnrollmentDatabase::StoredValue(const std::string& key) const
{
    return QueryLong(
        ConnectionString(),
        "SELECT pair_value FROM tbl_key_value_pairs WHERE pair_key = UNHEX('" + HexText(key) + "')");
}

// Works on the tables alone; whatever the mappers hold in memory is left as it is.
void CEnrollmentDatabase::Reset() const
{
    Devices::ResetAuthenticationTables(ConnectionString());
    otl_connect connection;
    // The 0 turns auto-commit off, so the deletions and the restored rows below are committed
    // together at the end.
    connection.rlogon(ConnectionString().c_str(), 0);
    connection.direct_exec("DELETE FROM tbl_authentication_session_token");
    connection.direct_exec("DELETE FROM tbl_authentication_collision_token");
    connection.direct_exec("DELETE FROM tbl_key_value_pairs");
    for (const auto& [key, value] : m_parts->installedValues)
    {
        // A stored NULL was read as the text "NULL", which cannot be confused with hexadecimal
        // digits, and goes back unquoted as a real NULL. Other values are decoded again: "6162" is
        // written as UNHEX('6162').
        const std::string stored = value == "NULL" ? value : "UNHEX('" + value + "')";
        connection.direct_exec(("INSERT INTO tbl_key_value_pairs (pair_key, pair_value) VALUES (UNHEX('" +
                                key + "'), " + stored + ")")
                                   .c_str());
    }
    connection.commit();
    connection.logoff();
}

// Installing and seeding is done once per suite because each test needs just the much smaller
// Reset.
void EnrollmentDatabaseTest::SetUpTestSuite()
{
    s_database = std::make_unique<CEnrollmentDatabase>();
}

// Destroys the database when the suite ends, rather than leaving it to the destruction of static
// objects at program exit.
void EnrollmentDatabaseTest::TearDownTestSuite()
{
    s_database.reset();
}

// A derived fixture that overrides this must call it, or its tests see the rows of the previous
// test.
void EnrollmentDatabaseTest::SetUp()
{
    s_database->Reset();
}

// Valid only between SetUpTestSuite and TearDownTestSuite; outside them the pointer is null.
CEnrollmentDatabase& EnrollmentDatabaseTest::Database()
{
    return *s_database;
}

}  // namespace Brix::Testing
