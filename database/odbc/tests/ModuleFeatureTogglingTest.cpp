/*
 * Checks that the toggle object switches its optimisation on for the environment value 1 and for
 * none of the other values tried, and that it logs one line when it does. Each case sets the
 * variable, clears the captured log, builds the object and compares its answer and the log;
 * changing the variable afterwards must not alter the answer.
 */
#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <stdlib.h>

#include <algorithm>

#include "database/odbc/ModuleFeatureToggling.h"
#include "database/pool/tests/DatabaseTestSupport.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr const char* kVariable = "QUOR_ENABLE_DIMENSION_IMPRINTS_OPTIMIZATION";
constexpr const char* kLine =
    "CModuleFeatureToggling::ctor DimensionImprintsOptimization enabled by getenv toggle";

TEST(ModuleFeatureTogglingTest, OnlyTheTextOneSwitchesTheOptimisationOn)
{
    auto& sinks = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                      Brix::Common::TraceLog::LoggerScope::Common)
                      ->sinks();
    // Added only when absent: a sink listed twice would record the line twice and break the count
    // of 1.
    if (std::find(sinks.begin(), sinks.end(), Brix::Testing::DatabaseLog()) == sinks.end())
        sinks.push_back(Brix::Testing::DatabaseLog());
    const struct
    {
        const char* value;  // null: unset
        bool enabled;
    } cases[] = {{nullptr, false}, {"1", true},   {"", false},   {"0", false}, {"true", false},
                 {"yes", false},   {"01", false}, {"1 ", false}, {" 1", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        if (c.value == nullptr)
            unsetenv(kVariable);
        else
            setenv(kVariable, c.value, 1);
        // Cleared per case, so that the count below covers just the object built next.
        Brix::Testing::DatabaseLog()->Clear();
        const CModuleFeatureToggling toggles;
        EXPECT_EQ(toggles.IsDimensionImprintsOptimizationEnabled(), c.enabled);
        const auto lines = Brix::Testing::DatabaseLog()->Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kLine), c.enabled ? 1 : 0);
        // Read once: a later change does not reach the object.
        setenv(kVariable, c.enabled ? "0" : "1", 1);
        EXPECT_EQ(toggles.IsDimensionImprintsOptimizationEnabled(), c.enabled);
    }
    // The last case leaves the variable set; later tests in this process should not inherit it.
    unsetenv(kVariable);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
