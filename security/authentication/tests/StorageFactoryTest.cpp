// The storage factory over the database module's mappers, and the settings
// loader's enrolment switch, on MariaDB.
#include "security/authentication/StorageFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenRegister.h"
#include "security/authentication/SettingsLoader.h"
#include "security/authentication/interfaces/IIdTokenRegister.h"
#include "security/authentication/interfaces/ISettingsLoader.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Testing
{
namespace
{

using Brix::Authentication::Server::CSettingsLoader;
using Brix::Authentication::Server::CStorageFactory;
using Brix::Authentication::Server::StorageKind;
namespace Database = Brix::Common::Database;

// The real resource with some mapper types answered by nothing, as a
// resource that returns empty pointers does.
class CResourceWithout : public Brix::Common::Kernel::IDatabaseResource
{
public:
    // Only the presence of a key counts: the bool beside it is not looked at, so {41, false} would
    // hide type 41 as well.
    CResourceWithout(std::shared_ptr<IDatabaseResource> real, std::map<std::int32_t, bool> missing)
        : m_real(std::move(real)), m_missing(std::move(missing))
    {
    }
    Brix::Common::Kernel::ResourceType GetResourceType() const override { return m_real->GetResourceType(); }
    std::shared_ptr<Database::IMapper> GetMapper(std::int32_t type) override
    {
        return m_missing.count(type) ? nullptr : m_real->GetMapper(type);
    }
    // Goes through GetMapper above, so a missing type is empty here too; for the other types the
    // real resource's CloneMapper is not called.
    std::shared_ptr<Database::IMapper> CloneMapper(std::int32_t type) override { return GetMapper(type); }
    std::shared_ptr<Database::ITransactionManager> GetTransactionManager() override
    {
        return m_real->GetTransactionManager();
    }

private:
    std::shared_ptr<IDatabaseResource> m_real;
    std::map<std::int32_t, bool> m_missing;
};

// The real key-value mapper whose next reads fail, as a lost connection
// fails them.
class CFailingReads : public Database::IKeyValueAccessMapper
{
public:
    CFailingReads(std::shared_ptr<Database::IKeyValueAccessMapper> real, int failures)
        : m_real(std::move(real)), m_failures(failures)
    {
    }
    std::int32_t GetMapperType() override { return m_real->GetMapperType(); }
    std::string GetValue(const std::string& key) override
    {
        // Counted before the failure, so that a read which throws is counted too.
        ++reads;
        // The test for > 0 comes first and keeps the counter from going below zero. With 1
        // failure, the first read sees 1, leaves 0 and throws; the second sees 0 and reaches the
        // real mapper.
        if (m_failures > 0 && m_failures--)
            throw std::runtime_error("the connection is gone");
        return m_real->GetValue(key);
    }
    void SetValue(const std::string& key, const std::string& value) override { m_real->SetValue(key, value); }

    int reads = 0;

private:
    std::shared_ptr<Database::IKeyValueAccessMapper> m_real;
    int m_failures;
};

using StorageFactoryTest = EnrollmentDatabaseTest;

TEST_F(StorageFactoryTest, FilesEachStorageUnderItsKind)
{
    CStorageFactory factory(Database().Resource());
    // The mappers' storages are the database module's shared objects.
    EXPECT_EQ(factory.GetStorage(StorageKind::Devices),
              std::dynamic_pointer_cast<Database::IStorage>(Database().Devices()));
    EXPECT_EQ(factory.GetStorage(StorageKind::Credentials),
              std::dynamic_pointer_cast<Database::IStorage>(Database().Credentials()));
    EXPECT_EQ(factory.GetStorage(StorageKind::SessionTokens),
              std::dynamic_pointer_cast<Database::IStorage>(Database().SessionTokens()));
    // The cast gives null both for an absent storage and for one that lacks the interface; the
    // assertion catches either before the pointer is used.
    const auto groups = std::dynamic_pointer_cast<Brix::Authentication::Server::IStaticGroupsStorage>(
        factory.GetStorage(StorageKind::StaticGroups));
    ASSERT_NE(groups, nullptr);
    EXPECT_TRUE(groups->ComputerExists(Devices::kPc1));
    const auto settings = std::dynamic_pointer_cast<Brix::Authentication::Server::ISettingsLoader>(
        factory.GetStorage(StorageKind::Settings));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->IsDeviceEnrollmentEnabled());

    // Numbers without a storage get null, not an exception, so a caller has to test for it.
    for (const int kind : {1, 7, -1})
    {
        SCOPED_TRACE(kind);
        EXPECT_EQ(factory.GetStorage(static_cast<StorageKind>(kind)), nullptr);
    }
}

// The ID token register keeps its secret in the database: a second
// factory's register reads the secret that the first one created.
TEST_F(StorageFactoryTest, TheIdTokenRegisterSharesItsSecretThroughTheDatabase)
{
    using Brix::Authentication::Server::IIdTokenRegister;
    // Asks the factory at each call. A failed cast gives null, hence the two assertions before the
    // first use.
    const auto registerOf = [&](CStorageFactory& factory)
    { return std::dynamic_pointer_cast<IIdTokenRegister>(factory.GetStorage(StorageKind::IdTokens)); };
    CStorageFactory first(Database().Resource());
    CStorageFactory second(Database().Resource());
    ASSERT_NE(registerOf(first), nullptr);
    ASSERT_NE(registerOf(second), nullptr);
    // The first register has to be asked first, as its call puts the secret in the database; a
    // second secret made independently would not be equal.
    const auto secret = registerOf(first)->GetTokenSecret();
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(registerOf(second)->GetTokenSecret(), secret);
}

TEST_F(StorageFactoryTest, AMissingMapperFailsTheFactoryWithItsType)
{
    // One type is hidden per round, so the number in the message must be that of the hidden
    // mapper. A type the factory did not demand would let the construction succeed and the round
    // fail.
    for (const int type : {41, 42, 43, 0, 308})
    {
        SCOPED_TRACE(type);
        EXPECT_THAT(
            [&]
            {
                CStorageFactory(std::make_shared<CResourceWithout>(
                    Database().Resource(), std::map<std::int32_t, bool>{{type, true}}));
            },
            testing::ThrowsMessage<std::runtime_error>("CStorageFactory: Mapper not found for type=[" +
                                                       std::to_string(type) + "]"));
    }
}

TEST_F(StorageFactoryTest, EnrolmentIsOffOnlyForTheExactDisablingValueReadOnce)
{
    // nullptr means that no row is written, which is a different case from a row with an empty
    // text. The upper-case form and the one with a trailing space differ from the disabling value
    // in one respect each and must leave enrolment on.
    const struct
    {
        const char* value;
        bool enabled;
    } cases[] = {{nullptr, true},
                 {"5f1b9e0a-73c2-4d8e-9a61-0b2f7c4e83d5", false},
                 {"5F1B9E0A-73C2-4D8E-9A61-0B2F7C4E83D5", true},
                 {"5f1b9e0a-73c2-4d8e-9a61-0b2f7c4e83d5 ", true},
                 {"", true},
                 {"off", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "no row");
        Database().Reset();
        if (c.value)
            Database().KeyValues()->SetValue(CSettingsLoader::kEnrollmentKey, c.value);
        // Each case needs a new loader, because a loader keeps the first answer it read.
        CSettingsLoader loader(Database().KeyValues());
        EXPECT_EQ(loader.IsDeviceEnrollmentEnabled(), c.enabled);
        // A later change of the stored value takes effect only at the next
        // start.
        Database().KeyValues()->SetValue(CSettingsLoader::kEnrollmentKey,
                                         c.enabled ? CSettingsLoader::kEnrollmentDisabled : "on");
        // The stored value now says the opposite of the first answer: after the no-row case it is
        // the disabling value, yet the loader must still say true.
        EXPECT_EQ(loader.IsDeviceEnrollmentEnabled(), c.enabled);
    }
}

TEST_F(StorageFactoryTest, AFailedReadOfTheSwitchIsRepeatedByTheNextCall)
{
    // With the disabling value stored, a failed read that was taken for the default would show up
    // as true instead of false.
    Database().KeyValues()->SetValue(CSettingsLoader::kEnrollmentKey, CSettingsLoader::kEnrollmentDisabled);
    const auto reads = std::make_shared<CFailingReads>(Database().KeyValues(), 1);
    CSettingsLoader loader(reads);
    EXPECT_THROW(loader.IsDeviceEnrollmentEnabled(), std::runtime_error);
    EXPECT_FALSE(loader.IsDeviceEnrollmentEnabled());
    EXPECT_FALSE(loader.IsDeviceEnrollmentEnabled());
    // The first call throws (1), the second reads and gets false (2), the third answers from
    // memory, so the count stays 2.
    EXPECT_EQ(reads->reads, 2);
}

}  // namespace
}  // namespace Brix::Testing
