/*
 * Tests generating, storing, reading and deleting credentials against one database that the
 * fixture's tests share. Plain passwords enter through the storage, which scrambles them on the
 * way to the table and restores them when read; the tests look at both the raw column and the
 * readable value. The stored routines are wrapped so that a test can plan errors for them and
 * count their calls. Each of these tests starts with no planned errors and an empty credential
 * table, and a hook counts the waits between retries.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Services/Authentication/credential.pb.h"
#include "database/mappers/authentication/CredentialMapper.h"
#include "database/mappers/authentication/CredentialStorage.h"
#include "database/mappers/authentication/tests/RolledBackSession.h"
#include "database/mappers/authentication/tests/RoutineFaults.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/module/DatabaseException.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
using Brix::Common::Services::Authentication::Authenticator;
using Brix::Common::Services::Authentication::Credential;
using Brix::Common::Services::Authentication::EntityIdentification;
using Brix::Common::Services::Authentication::EntityType;
using Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait;
using testing::ThrowsMessage;

// Type and number are independent, so a device and a staff user can share one uuid, which the
// delete test uses.
EntityIdentification Entity(EntityType type, int number)
{
    EntityIdentification entity;
    entity.set_type(type);
    entity.mutable_uuid()->set_uuid(UuidText(number));
    return entity;
}

// Holds the value in the clear; scrambling is left to the storage.
Credential Password(const EntityIdentification& entity, const std::string& value)
{
    Credential credential;
    *credential.mutable_entity_id() = entity;
    Authenticator* authenticator = credential.add_authenticators();
    authenticator->set_type(Authenticator::SHARED_PASSWORD);
    authenticator->set_value(value);
    return credential;
}

/// One installed database on a small pool for the program; the routines the
/// storage calls are wrapped so that tests can make them fail.
class CredentialStorageTest : public testing::Test
{
protected:
    // The order matters: the wrapper needs the scratch database's connection text, and the
    // routines come with the template, so it is installed before they are wrapped.
    static void SetUpTestSuite()
    {
        InstallProjectScrambleKeyTable();
        s_database = new CPooledScratchDatabase("brixcredential");
        otl_connect connection;
        connection.rlogon(s_database->Cs().c_str(), 0);
        InstallFromTemplate(connection);
        connection.logoff();
        s_faults = new CRoutineFaults(s_database->Cs());
        for (const char* routine : kRoutines)
            s_faults->Wrap(routine);
    }
    // Reverse order of creation, so the wrapper goes while its database still exists.
    static void TearDownTestSuite()
    {
        delete s_faults;
        delete s_database;
    }

    void SetUp() override
    {
        s_faults->Clear();
        ExecuteOn(s_database->Cs(), "DELETE FROM tbl_authentication_credential");
        // Counts the waits between attempts instead of sitting them out.
        SetTransactionRetryWait([this] { ++m_waits; });
    }
    // The hook captures this fixture object, so it is taken out before the object is destroyed; a
    // later retry would otherwise write to freed memory.
    void TearDown() override { SetTransactionRetryWait(nullptr); }

    static std::string Stored(const std::string& sql) { return QueryText(s_database->Cs(), sql); }
    // Filters by uuid alone, so it suits tests with one row per uuid.
    static std::string StoredValue(int entity)
    {
        return QueryLong(
            s_database->Cs(),
            "SELECT authenticator_value FROM tbl_authentication_credential WHERE entity_uuid = " +
                UuidLiteral(UuidText(entity)));
    }

    // The routines in which faults can be planned. Upsert, read and delete each go through one of
    // them, as the retry test shows.
    static constexpr const char* kRoutines[] = {"usp_authentication_credential_get_authenticators_by_entity",
                                                "usp_authentication_credential_store",
                                                "usp_authentication_credential_get_uuids_by_entity"};
    // Owned by the suite: created before the first test object and deleted after the last, so the
    // members below can use the pool in their initialisers.
    static inline CPooledScratchDatabase* s_database = nullptr;
    static inline CRoutineFaults* s_faults = nullptr;

    std::shared_ptr<CCredentialMapper> m_mapper =
        std::make_shared<CCredentialMapper>(kMySql, s_database->Pool());
    // Must stay below m_mapper: members are initialised in order of declaration, and this one is
    // handed that pointer.
    CCredentialStorage m_storage{kMySql, s_database->Pool(), m_mapper,
                                 std::make_shared<Brix::Common::Library::Random::CRandomGenerator>()};
    int m_waits = 0;
};

TEST_F(CredentialStorageTest, GeneratedPasswordsAreSixteenToThirtyTwoCharactersAndScrambledInTheStoredForm)
{
    const EntityIdentification device = Entity(Brix::Common::Services::Authentication::DEVICE, 1);
    // The shortest length starts above the allowed 32, so the first password replaces it.
    std::size_t shortest = 100, longest = 0;
    for (int i = 0; i < 200; ++i)
    {
        Credential credential;
        // Yields two forms of one password: the readable one in credential and the scrambled one
        // as the result.
        const CStoredCredential stored = m_storage.GenerateCredentials(device, credential);
        EXPECT_EQ(credential.entity_id().SerializeAsString(), device.SerializeAsString());
        ASSERT_EQ(credential.authenticators_size(), 1);
        EXPECT_EQ(credential.authenticators(0).type(), Authenticator::SHARED_PASSWORD);
        const std::string& password = credential.authenticators(0).value();
        shortest = std::min(shortest, password.size());
        longest = std::max(longest, password.size());

        EXPECT_EQ(stored.entity.SerializeAsString(), device.SerializeAsString());
        ASSERT_EQ(stored.authenticators.size(), 1u);
        EXPECT_EQ(stored.authenticators[0].type, Authenticator::SHARED_PASSWORD);
        EXPECT_FALSE(stored.authenticators[0].upserted);
        const std::string& scrambled = stored.authenticators[0].value;
        EXPECT_EQ(scrambled.size(), password.size());
        EXPECT_NE(scrambled, password);
        // Xor with the same bytes undoes itself, so scrambling a second time gives back the
        // password.
        EXPECT_EQ(Brix::Common::Library::XorScrambleBytes(scrambled, true), password);
    }
    EXPECT_GE(shortest, 16u);
    EXPECT_LE(longest, 32u);
    // Generating writes nothing; after 200 rounds the table is still empty.
    EXPECT_EQ(Stored("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_authentication_credential"), "0");
}

TEST_F(CredentialStorageTest, UpsertStoresTheScrambledValueInOneRowThatKeepsItsFirstUuid)
{
    const EntityIdentification device = Entity(Brix::Common::Services::Authentication::DEVICE, 1);
    m_storage.UpsertCredentials(Password(device, "first password"));
    // Kept to prove that the second upsert changes this row rather than replacing it by one with a
    // new uuid.
    const std::string uuid = Stored("SELECT HEX(authenticator_uuid) FROM tbl_authentication_credential");
    const std::string stored = StoredValue(1);
    EXPECT_EQ(stored.size(), std::string("first password").size());
    EXPECT_NE(stored, "first password");
    EXPECT_EQ(stored, Brix::Common::Library::XorScrambleString("first password", true));

    // Type 7 has no stored row. It shows that the read sets just the types it finds and doesn't
    // clear the map; the shared password arrives under key 0.
    std::map<std::int32_t, std::string> values{{7, "other type"}};
    m_storage.GetAuthenticatorsByEntity(device, values);
    EXPECT_THAT(values,
                testing::ElementsAre(testing::Pair(0, "first password"), testing::Pair(7, "other type")));

    m_storage.UpsertCredentials(Password(device, "second"));
    EXPECT_EQ(Stored("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_authentication_credential"), "1");
    EXPECT_EQ(Stored("SELECT HEX(authenticator_uuid) FROM tbl_authentication_credential"), uuid);
    m_storage.GetAuthenticatorsByEntity(device, values);
    EXPECT_EQ(values.at(0), "second");

    // An entity without rows leaves the map as it was.
    m_storage.GetAuthenticatorsByEntity(Entity(Brix::Common::Services::Authentication::DEVICE, 2), values);
    EXPECT_THAT(values, testing::ElementsAre(testing::Pair(0, "second"), testing::Pair(7, "other type")));

    // A credential without authenticator stores nothing and opens no transaction.
    s_faults->Clear();
    Credential empty;
    *empty.mutable_entity_id() = Entity(Brix::Common::Services::Authentication::DEVICE, 3);
    EXPECT_THAT([&] { m_storage.UpsertCredentials(empty); },
                ThrowsMessage<std::runtime_error>(
                    "CCredentialStorage::UpsertCredentials: credential has no authenticator"));
    // The clear above has reset the count, which the earlier upserts had raised; 0 means the
    // credential was refused before the routine was called.
    EXPECT_EQ(s_faults->Calls("usp_authentication_credential_store"), 0);
    EXPECT_EQ(Stored("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_authentication_credential"), "1");
}

TEST_F(CredentialStorageTest, DeleteRemovesEveryEntityTypeOfTheUuid)
{
    m_storage.UpsertCredentials(
        Password(Entity(Brix::Common::Services::Authentication::DEVICE, 1), "device"));
    m_storage.UpsertCredentials(
        Password(Entity(Brix::Common::Services::Authentication::STAFF_USER, 1), "user"));
    m_storage.UpsertCredentials(Password(Entity(Brix::Common::Services::Authentication::DEVICE, 2), "other"));
    EXPECT_EQ(Stored("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_authentication_credential"), "3");

    // Names the device, but only the uuid counts: the staff user's row goes as well, and uuid 2
    // remains.
    m_storage.DeleteCredentials(Entity(Brix::Common::Services::Authentication::DEVICE, 1));
    EXPECT_EQ(Stored("SELECT HEX(entity_uuid) FROM tbl_authentication_credential"), Hex(UuidText(2)));
    std::map<std::int32_t, std::string> values;
    m_storage.GetAuthenticatorsByEntity(Entity(Brix::Common::Services::Authentication::DEVICE, 2), values);
    EXPECT_EQ(values.at(0), "other");
}

TEST_F(CredentialStorageTest, OperationsRetryADeadlockUpToElevenAttemptsAndPassOtherErrorsOn)
{
    const EntityIdentification device = Entity(Brix::Common::Services::Authentication::DEVICE, 1);
    // One storage call, the routine in which it is made to fail, and a check of its effect that
    // must be false until the call has succeeded.
    struct Operation
    {
        const char* routine;
        std::function<void()> run;
        // What the operation left behind once it succeeded.
        std::function<bool()> done;
    };
    // Declared before the list because lambdas in it hold references to it, and empty so that the
    // read's check starts out false.
    std::map<std::int32_t, std::string> values;
    // The order is part of the test: the upsert leaves the row that the read finds and the delete
    // then removes.
    const std::vector<Operation> operations{
        {"usp_authentication_credential_store",
         [&] { m_storage.UpsertCredentials(Password(device, "retried")); },
         [&] { return StoredValue(1) == Brix::Common::Library::XorScrambleString("retried", true); }},
        {"usp_authentication_credential_get_authenticators_by_entity",
         [&] { m_storage.GetAuthenticatorsByEntity(device, values); },
         [&] { return values.count(0) == 1 && values.at(0) == "retried"; }},
        {"usp_authentication_credential_get_uuids_by_entity", [&] { m_storage.DeleteCredentials(device); },
         [&] { return Stored("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_authentication_credential") == "0"; }},
    };
    for (const Operation& operation : operations)
    {
        SCOPED_TRACE(operation.routine);
        // Every attempt a deadlock victim: eleven attempts, ten waits, the
        // deadlock text, nothing done.
        s_faults->Plan(operation.routine, 100, 1213, "Deadlock found when trying to get lock");
        // The 100 planned failures exceed the eleven attempts, so none can get through.
        m_waits = 0;
        testing::internal::CaptureStdout();
        EXPECT_THAT(operation.run, ThrowsMessage<std::runtime_error>(
                                       Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded));
        const std::string printed = testing::internal::GetCapturedStdout();
        // Eleven calls but ten waits and ten printed lines: the last failure isn't followed by
        // another try.
        EXPECT_EQ(s_faults->Calls(operation.routine), 11);
        EXPECT_EQ(m_waits, 10);
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 10);
        EXPECT_THAT(printed, testing::StartsWith("Retrying deadlocked transaction ...\n"));
        EXPECT_FALSE(operation.done());

        // Another error ends the first attempt, translated.
        s_faults->Plan(operation.routine, 1, 1644, "Version conflict on the row", "45000");
        // MySQL reports 1644 for a SIGNAL raised in a routine. It is no deadlock, so it must
        // surface as its own exception type after a single call.
        EXPECT_THROW(operation.run(), Brix::Common::Database::CVersionConflictException);
        EXPECT_EQ(s_faults->Calls(operation.routine), 1);

        // Three deadlocks, then the fourth attempt does the work.
        s_faults->Plan(operation.routine, 3, 1213, "Deadlock found when trying to get lock");
        // Three failed calls and a fourth that works make four calls and three waits.
        m_waits = 0;
        testing::internal::CaptureStdout();
        operation.run();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(s_faults->Calls(operation.routine), 4);
        EXPECT_EQ(m_waits, 3);
        // The effect must now be there, and the next operation in the list builds on it.
        EXPECT_TRUE(operation.done());
    }
}

TEST(CredentialMapperTypesTest, MapperAndStorageAnswerTheirTypes)
{
    // No pool or generator is passed: construction and answering the type must work without a
    // database.
    auto mapper = std::make_shared<CCredentialMapper>(kMySql, nullptr);
    EXPECT_EQ(mapper->GetMapperType(), 37);
    EXPECT_EQ(CCredentialStorage(kMySql, nullptr, mapper, nullptr).GetMapperType(), 42);
}

}  // namespace
}  // namespace Brix::Testing
