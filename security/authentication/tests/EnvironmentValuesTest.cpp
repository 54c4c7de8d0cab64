// The module's integer settings from the process environment, and the
// scheduler timers of its maintenance jobs on the real bus.
#include "security/authentication/EnvironmentValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "kernel/Bus.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/AuthenticationModuleBridge.h"
#include "security/authentication/ModuleTimers.h"
#include "security/authentication/tests/ScopedVariable.h"
#include "security/authentication/tests/SleepEventRecorder.h"

namespace Brix::Authentication::Server
{
namespace
{

using Brix::Testing::CScopedVariable;
using testing::ElementsAre;

// Leading white space and one sign are accepted, and reading stops at the first character that is
// not a decimal digit. So "17 days" gives 17 and "0x10" gives 0, while "+-3" has no digit after
// its sign and gives the default.
TEST(EnvironmentValuesTest, TheLeadingDecimalNumberOrTheDefault)
{
    // The default of 42 appears in none of the texts, so it cannot be mistaken for a parsed value.
    // The limits are those of a 32-bit integer: 2147483647 is still read, but one more gives the
    // default instead of being clamped or wrapped.
    const struct
    {
        std::optional<std::string> text;
        std::int32_t value;
    } cases[] = {
        {"17", 17},
        {" 17", 17},
        {"\t\n17", 17},
        {"17 days", 17},
        {"+17", 17},
        {"-1", -1},
        {"0", 0},
        {"0x10", 0},
        {"-2147483648", -2147483648},
        {"2147483647", 2147483647},
        {std::nullopt, 42},
        {"", 42},
        {"   ", 42},
        {"days", 42},
        {"+-3", 42},
        {"2147483648", 42},
        {"-2147483649", 42},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.value_or("(unset)"));
        EXPECT_EQ(ReadEnvironmentValue(c.text, 42), c.value);
    }
}

TEST(EnvironmentValuesTest, EachCallReadsTheVariableAfreshAndSetButEmptyIsTheDefault)
{
    const std::string name = "BRIX_ENVIRONMENT_VALUES_TEST";
    {
        CScopedVariable variable(name, std::nullopt);
        EXPECT_EQ(GetEnvironmentValue(name, 7), 7);
    }
    {
        CScopedVariable variable(name, "");
        EXPECT_EQ(GetEnvironmentValue(name, 7), 7);
    }
    CScopedVariable variable(name, "30");
    EXPECT_EQ(GetEnvironmentValue(name, 7), 30);
    // The variable is changed directly between two calls. Getting 0 instead of 30 shows that the
    // earlier value is not remembered, and that zero counts as a setting and not as a missing one.
    setenv(name.c_str(), "0", 1);
    EXPECT_EQ(GetEnvironmentValue(name, 7), 0);
}

TEST(EnvironmentValuesTest, TheCorrectlySpeltDefaultAnswerWinsOverTheMisspeltOne)
{
    // What decides is whether the correct variable is set, not whether it differs from the
    // default: "2" beats "3" although 2 is the default too. A correct variable without a number,
    // such as "no", also gives 2 and does not fall back to the misspelt one.
    const struct
    {
        std::optional<std::string> correct;
        std::optional<std::string> misspelt;
        std::int32_t answer;
    } cases[] = {
        {std::nullopt, std::nullopt, 2},
        {std::nullopt, "3", 3},
        {"4", std::nullopt, 4},
        {"2", "3", 2},
        {"5", "2", 5},
        {"no", "3", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.correct.value_or("(unset)") + " / " + c.misspelt.value_or("(unset)"));
        CScopedVariable correct(kCloningDefaultAnswerVariable, c.correct);
        CScopedVariable misspelt(kCloningDefaultAnswerLegacyVariable, c.misspelt);
        EXPECT_EQ(CloningDefaultAnswer(), c.answer);
    }
}

// Members are destroyed in reverse order of declaration, so the bridge and the module reference
// are released before the resources the module was initialised with.
class ModuleTimersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        module->Initialize(resources.collection);
        bridge = std::make_shared<Brix::Authentication::Common::CAuthenticationModuleBridge>(
            module.get(), nullptr, module->GetInstallConfiguration(), nullptr);
    }

    Brix::Testing::TestResources resources;
    std::shared_ptr<Brix::Testing::CTestModule> module =
        std::make_shared<Brix::Testing::CTestModule>("AuthenticationModule");
    std::shared_ptr<Brix::Authentication::Common::CAuthenticationModuleBridge> bridge;
};

TEST_F(ModuleTimersTest, TheStartArmsTheThreeJobsInOrderWithTheirFirstDelays)
{
    const auto recorder = std::make_shared<Brix::Testing::CSleepEventRecorder>();
    // The recorder has to be on the bus before the jobs are armed, since it can only note events
    // sent after it subscribed.
    resources.bus->Subscribe(recorder, Brix::Common::Message::Scheduler::CRegisterSleepEvent::GetClassType());

    ArmMaintenanceJobs(CSleepEventRegistrar(bridge));

    // ElementsAre fixes the number of events as well as their order, so an additional job or a
    // swapped pair fails.
    EXPECT_THAT(recorder->Events(), ElementsAre("300/688", "360/698", "86400/691"));
}

// Nothing subscribes to the sleep event here, unlike in the test above, and the registration has
// to report that by throwing instead of losing the timer silently.
TEST_F(ModuleTimersTest, WithoutASchedulerOnTheBusTheRegistrationFails)
{
    EXPECT_ANY_THROW(CSleepEventRegistrar(bridge)
                         .Register<Brix::Common::Message::Authentication::CSynchronizeDevicesMessage>(
                             kDeviceSynchronizationSeconds));
}

}  // namespace
}  // namespace Brix::Authentication::Server
