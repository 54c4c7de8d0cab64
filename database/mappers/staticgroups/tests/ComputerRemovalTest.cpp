/*
 * Removes computers with RemoveComputer and runs each test three times: with the batching variable
 * absent, set to an empty text and set to "1". The fixture holds a guard object that sets the
 * variable for the test and puts the old value back. A listener counts how many changes are
 * registered at once, which is where the two ways of storing differ; rows, change log, hierarchy
 * and audit entries must come out alike. The refusal test takes the rows and the change log
 * beforehand and compares them after each case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "database/mappers/staticgroups/tests/ComputerTestSupport.h"
#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "kernel/module/SecurityException.h"

// Removing computers, one store per computer or, with QUOR_DB_BATCHED_OPS
// in the environment (whatever its value), through one record batch: the
// rows stay marked removed, the change log records removals, the hierarchy
// forgets them, and a refusal leaves everything as it was.

namespace Brix::Testing
{
namespace
{

/// Sets or clears the batching variable for one test, and restores it.
class CBatchedOps
{
public:
    explicit CBatchedOps(const std::optional<std::string>& value)
    {
        // Copied into a string at once, because the pointer from getenv may not survive the setenv
        // that follows.
        if (const char* old = std::getenv(kName))
            m_old = old;
        Set(value);
    }
    // Without an old value this unsets the variable again, so an absent variable doesn't come back
    // as an empty one.
    ~CBatchedOps() { Set(m_old); }

private:
    static constexpr const char* kName = "QUOR_DB_BATCHED_OPS";
    // No value and an empty value differ: the first removes the variable, the second defines it
    // with empty text. The 1 makes setenv replace an existing value.
    static void Set(const std::optional<std::string>& value)
    {
        if (value)
            setenv(kName, value->c_str(), 1);
        else
            unsetenv(kName);
    }
    std::optional<std::string> m_old;
};

class ComputerRemovalTest : public CStaticGroupsMapperTest,
                            public testing::WithParamInterface<std::optional<std::string>>
{
protected:
    void SetUp() override
    {
        CStaticGroupsMapperTest::SetUp();
        m_changes->AddListener(m_registrations);
    }

    // Lists removed computers too, as "id|removed"; a row deleted outright would be missing here.
    static std::string Rows()
    {
        return Committed("SELECT computer_id, removed FROM tbl_computers ORDER BY computer_id");
    }
    // Gives "operation|version" in the order of the uuids; the operation is NULL for a computer
    // that was only seeded.
    static std::string Changes()
    {
        return Committed(
            "SELECT c.operation, c.object_version FROM tbl_static_object_changes c WHERE "
            "c.object_type = 11 ORDER BY c.object_uuid");
    }
    static std::string Entry(const std::string& computer, const std::string& detail)
    {
        return "0x710000000000452 " + computer + " 0x71000000000044b " + detail;
    }

    // Set while the fixture is constructed, after its base class but before gtest calls SetUp, and
    // restored when the fixture is destroyed, even if the test failed.
    CBatchedOps m_batched{GetParam()};
    std::shared_ptr<CRegistrationSizes> m_registrations = std::make_shared<CRegistrationSizes>();
};

TEST_P(ComputerRemovalTest, RemovedComputersKeepTheirRowsMarkedAndAreLoggedAsRemovals)
{
    // The true allows for missing computers, so the unknown one in the middle must not stop the
    // removal of pc3 behind it.
    m_mapper->RemoveComputer(&m_audit, kAdmin,
                             {Seeded(kPc1), Identification(kUnknownObject, -1), Seeded(kPc3)}, true);

    EXPECT_EQ(Rows(), "101|1;102|0;103|1");
    // A batch registers its removals together.
    const std::vector<std::size_t> registrations =
        GetParam() ? std::vector<std::size_t>{2} : std::vector<std::size_t>{1, 1};
    // The parameter is tested for presence, not content, so the empty text counts as batched: one
    // registration of 2 against two of 1.
    EXPECT_EQ(m_registrations->sizes, registrations);
    // pc1 and pc3 now show operation 3 at version 2, while pc2 keeps its seeded state.
    EXPECT_EQ(Changes(), "3|2;NULL|1;3|2");
    EXPECT_FALSE(m_hierarchy->ComputerExists(kPc1));
    EXPECT_TRUE(m_hierarchy->ComputerExists(kPc2));
    EXPECT_FALSE(m_hierarchy->ComputerExists(kPc3));
    EXPECT_EQ(m_audit.entries, (std::vector<std::string>{Entry(kPc1, "ICU(4294968330;pc1;All\\\\Office)"),
                                                         Entry(kUnknownObject, "ICU(17179869207)"),
                                                         Entry(kPc3, "ICU(4294968330;pc3;All\\\\Lab)")}));

    // What the hierarchy knows after a restart comes from the rows.
    Restart();
    EXPECT_FALSE(m_hierarchy->ComputerExists(kPc1));
    EXPECT_TRUE(m_hierarchy->ComputerExists(kPc2));
}

TEST_P(ComputerRemovalTest, ARefusedRemovalChangesNothing)
{
    const std::string rows = Rows();
    const std::string changes = Changes();
    const std::string refusal = "CUniqueModifier::AuthorizeUser: User " + kOfficer +
                                " is not authorized to access object " + kPc3 + " for: write";
    struct Case
    {
        const char* what;
        std::string user;
        std::vector<StaticObjectIdentification> computers;
        bool ignoreMissing;
        std::string failure;
    };
    // In each case pc1 stands first and could be removed by itself. It has to survive, which shows
    // that the single stores are undone together just like a batch.
    const std::vector<Case> cases{
        {"missing",
         kAdmin,
         {Seeded(kPc1), Identification(kUnknownObject, -1)},
         false,
         "RemoveComputer: Specified computer was not found (0x400000017)"},
        {"no write right", kOfficer, {Seeded(kPc1), Seeded(kPc3)}, false, refusal},
        {"stale guard",
         kAdmin,
         {Seeded(kPc1), Identification(kPc2, kSeedGuard - 1)},
         false,
         "Store: Guard conflict on object (COMPUTER) with uuid " + kPc2 +
             " and guard 5 against provided guard 4"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(
            Failure([&]
                    { m_mapper->RemoveComputer(&m_audit, test.user, test.computers, test.ignoreMissing); }),
            test.failure);
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(Changes(), changes);
        EXPECT_TRUE(m_hierarchy->ComputerExists(kPc1));
    }
}

TEST_P(ComputerRemovalTest, TheRefusalOfAUserWithoutRightsIsASecurityException)
{
    // The table above compares the message only; this pins the type that callers can catch.
    EXPECT_THROW(m_mapper->RemoveComputer(&m_audit, kReader, {Seeded(kPc2)}, false),
                 Brix::Common::Security::CSecurityException);
    EXPECT_TRUE(m_hierarchy->ComputerExists(kPc2));
}

INSTANTIATE_TEST_SUITE_P(Modes, ComputerRemovalTest,
                         testing::Values(std::nullopt, std::optional<std::string>(""),
                                         std::optional<std::string>("1")),
                         [](const auto& info) {
                             // Presence is tested first because calling empty() through an
                             // optional without a value is undefined. The names must be distinct
                             // and consist of letters, digits or underscores.
                             return !info.param           ? "OneStoreEach"
                                    : info.param->empty() ? "BatchedByEmptyValue"
                                                          : "Batched";
                         });

}  // namespace
}  // namespace Brix::Testing
