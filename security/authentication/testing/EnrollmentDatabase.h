#pragma once

// The authentication services' tests on MariaDB: one installed scratch
// database for the test program with the device tree of the store's tests
// seeded (Brix::Testing::Devices::kRoot, kPc1, ...), the MySQL builder's
// mappers over a pool, as the database module makes them, behind a database
// resource, and the access hierarchy loaded with its first access list
// build. The storages the services use are the builder's shared mappers.
// Fingerprints and seeded uuids come from the store's test support.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "database/mappers/authentication/testing/DeviceTree.h"
#include "database/mappers/authentication/testing/TestFingerprints.h"

namespace Brix::Common::Kernel
{
class IDatabaseResource;
}

namespace Brix::Common::Database
{
class ICredentialStorage;
class IDeviceStorage;
class IKeyValueAccessMapper;
class ISessionTokenRegister;
class IStaticGroupsManagementMapper;
}  // namespace Brix::Common::Database

namespace Brix::Testing
{

class CEnrollmentDatabase
{
public:
    /// Creates, installs and seeds the database and builds the mappers.
    /// Needs BRIX_TEST_ODBC; without it the scratch database fails with its
    /// message.
    CEnrollmentDatabase();
    ~CEnrollmentDatabase();
    CEnrollmentDatabase(const CEnrollmentDatabase&) = delete;
    CEnrollmentDatabase& operator=(const CEnrollmentDatabase&) = delete;

    /// The database module's resource over the builder: GetMapper by type.
    std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> Resource() const;
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> Devices() const;
    std::shared_ptr<Brix::Common::Database::ICredentialStorage> Credentials() const;
    std::shared_ptr<Brix::Common::Database::ISessionTokenRegister> SessionTokens() const;
    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> KeyValues() const;
    std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper> StaticGroups() const;

    const std::string& ConnectionString() const;
    /// Runs a statement on a connection of its own and commits.
    void Execute(const std::string& sql) const;
    /// The rows as "a|b;c|d" (binary values in upper-case hexadecimal), read
    /// on a connection of their own.
    std::string Rows(const std::string& sql) const;
    /// The stored value of the key-value table's key, read on a connection
    /// of its own; empty when the key has no row.
    std::string StoredValue(const std::string& key) const;

    /// Empties the authentication tables (giving every seeded computer its
    /// aggregated row back) and the session and collision tokens, and drops
    /// the key-value rows that the installation did not create.
    void Reset() const;

private:
    struct CParts;
    std::unique_ptr<CParts> m_parts;
};

/// A test suite over one shared enrolment database: built before the
/// suite's first test, reset before each test.
class EnrollmentDatabaseTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static CEnrollmentDatabase& Database();

private:
    inline static std::unique_ptr<CEnrollmentDatabase> s_database;
};

}  // namespace Brix::Testing
