/*
 * Checks the contents of the filled log-type registry rather than its mechanics. Some tests walk
 * all descriptors and check rules that hold for each, such as the leading columns and the single
 * ownership of symbol numbers. Others compare chosen message types, aliases, defaults and tags
 * with fixed tables. One test fills an empty registry with a single builder, and the last passes a
 * record through the validator to see that the mandatory columns are registered as expected.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DataDefinition/Logs/LogType.sym.pb.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/SymbolContainer.h"
#include "database/logs/SymbolContainerValidator.h"

namespace Brix::Common::Logs
{
namespace
{

using ::testing::ThrowsMessage;

const CLogTypeRegistry& Registry()
{
    return GetLogTypeRegistry();
}

/// Every log descriptor once, under its event log type.
std::map<std::int32_t, LogDescriptorPtr> Descriptors()
{
    std::map<std::int32_t, LogDescriptorPtr> descriptors;
    std::vector<std::int32_t> logTypes;
    // Event log types are enough, because a delta log type leads to the same descriptor as its
    // event log type; adding the delta ones would visit descriptors twice.
    Registry().GetAllEventLogTypes(logTypes);
    for (const auto logType : logTypes)
        descriptors.emplace(logType, Registry().GetLogDescriptor(logType));
    return descriptors;
}

std::vector<std::string> Names(const SymbolDescriptorList& columns)
{
    std::vector<std::string> names;
    for (const auto& column : columns)
        names.push_back(column->GetSymbolOriginalName());
    return names;
}

// Both sides start with the same columns, except that the delta side has DeltaAction before CSN.
// HeldTo takes the last place on the event side of logs that have a delta, and neither column may
// appear on the opposite side.
TEST(LogTypeRegistryContentTest, EveryFamilyBeginsAndEndsWithTheCommonColumns)
{
    using ::testing::ElementsAre;
    for (const auto& [logType, log] : Descriptors())
    {
        SCOPED_TRACE(logType);
        const auto event = Names(log->GetEventSymbols());
        // Has to stop the test, since the range of four names below would otherwise run past the
        // end of a shorter list.
        ASSERT_GE(event.size(), 4u);
        EXPECT_THAT(std::vector<std::string>(event.begin(), event.begin() + 4),
                    ElementsAre("SourceUuid", "Severity", "Occurred", "CSN"));
        // An event-only log must have no delta columns, and the remaining checks do not apply to
        // it.
        if (!log->GetDescriptor().HasDelta())
        {
            EXPECT_TRUE(log->GetDeltaSymbols().empty());
            continue;
        }
        const auto delta = Names(log->GetDeltaSymbols());
        ASSERT_GE(delta.size(), 5u);
        EXPECT_THAT(std::vector<std::string>(delta.begin(), delta.begin() + 5),
                    ElementsAre("SourceUuid", "Severity", "Occurred", "DeltaAction", "CSN"));
        EXPECT_EQ(event.back(), "HeldTo");
        EXPECT_EQ(std::count(event.begin(), event.end(), "DeltaAction"), 0);
        EXPECT_EQ(std::count(delta.begin(), delta.end(), "HeldTo"), 0);
        // For example, delta message type 10033 goes with status message type 10035.
        EXPECT_EQ(log->GetDescriptor().GetStatusMessageType(),
                  log->GetDescriptor().GetDeltaMessageType() + 2);
    }
}

TEST(LogTypeRegistryContentTest, EverySymbolNumberBelongsToOneColumnOfItsOwnLogType)
{
    // Maps each symbol number to the log type it was first entered for; a second entry of the same
    // number fails in the lambda and leaves the first owner in place.
    std::map<std::int32_t, std::int32_t> owner;
    std::size_t entries = 0;
    const auto enter = [&](std::int32_t symbol, std::int32_t logType)
    {
        ++entries;
        EXPECT_TRUE(owner.emplace(symbol, logType).second) << symbol << " is in two columns";
    };
    for (const auto& [logType, log] : Descriptors())
    {
        const auto& descriptor = log->GetDescriptor();
        for (const auto& column : log->GetDeltaSymbols())
            enter(column->GetDeltaSymbolType(), descriptor.GetDeltaLogType());
        for (const auto& column : log->GetEventSymbols())
            enter(column->GetEventSymbolType(), descriptor.GetEventLogType());
        // An alias is entered under the log type of the symbol it stands for, so it must not
        // coincide with a column's own number or with another alias.
        for (const auto& [alias, symbol] : log->GetKeyedSymbolMap())
            enter(alias, Registry().MapNumber(symbol));
    }
    // Equality shows that the registry holds no number beyond the columns and aliases walked
    // above.
    EXPECT_EQ(entries, Registry().GetSymbolCount());
    // Checks the opposite direction: looking up the number must lead back to the log type whose
    // column list contained it.
    for (const auto& [symbol, logType] : owner)
        EXPECT_EQ(Registry().MapNumber(symbol), logType) << symbol;
}

TEST(LogTypeRegistryContentTest, RegisteredLogTypesAreExactlyTheLogTypeEnumerators)
{
    std::vector<std::int32_t> logTypes;
    Registry().GetAllEventLogTypes(logTypes);
    // Relies on this call adding to the vector, so that it holds event and delta log types
    // together for the checks below.
    Registry().GetAllDeltaLogTypes(logTypes);
    for (const auto logType : logTypes)
        EXPECT_TRUE(DataDefinition::Logs::LogType_IsValid(logType)) << logType;
    // The set removes repeats, so a log type listed twice cannot make up for one that is missing.
    EXPECT_EQ(std::set<std::int32_t>(logTypes.begin(), logTypes.end()).size(), Registry().GetLogTypeCount());
    // ... and every enumerator is registered.
    const auto* enumeration = DataDefinition::Logs::LogType_descriptor();
    for (int i = 0; i < enumeration->value_count(); ++i)
        EXPECT_TRUE(Registry().IsLogType(enumeration->value(i)->number())) << enumeration->value(i)->name();
    EXPECT_EQ(static_cast<std::size_t>(enumeration->value_count()), Registry().GetLogTypeCount());
}

// The functionality, hardware, network, operating-system, performance,
// quality-of-service and quarantine log types.
TEST(LogTypeRegistryContentTest, MessageTypesOfTheAgentAndServerStatusLogs)
{
    // Several message types can lead to one log: 10033, 10035 and 10153 all belong to delta log
    // type 13 and event log type 58, with 10035 as the status message type.
    const struct
    {
        std::int32_t messageType;
        std::int32_t deltaLogType;  // -1: an event log type
        std::int32_t eventLogType;
        std::int32_t statusMessageType;  // 0: none
    } cases[] = {
        {10033, 13, 58, 10035},   {10035, 13, 58, 10035}, {10153, 13, 58, 10035},   {10039, 15, 60, 10041},
        {10042, 16, 61, 10044},   {10036, 14, 59, 10038}, {10323, 135, 134, 10325}, {10326, 135, 134, 10325},
        {10297, 126, 123, 10299}, {10045, -1, 17, 0},     {10640, -1, 268, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.messageType);
        const auto& descriptor = Registry().GetMessageDescriptorByMessageType(c.messageType);
        EXPECT_EQ(descriptor.GetEventLogType(), c.eventLogType);
        // Stops the test on a mismatch, so that the delta getters below are read only for a
        // descriptor that has a delta.
        ASSERT_EQ(descriptor.HasDelta(), c.deltaLogType >= 0);
        if (c.deltaLogType >= 0)
        {
            EXPECT_EQ(descriptor.GetDeltaLogType(), c.deltaLogType);
            EXPECT_EQ(descriptor.GetStatusMessageType(), c.statusMessageType);
            EXPECT_EQ(Registry().GetStatusLogMessageType(c.deltaLogType), c.statusMessageType);
        }
    }
    // Compares the descriptors themselves, so two separate ones with equal content would not pass.
    EXPECT_EQ(Registry().GetLogDescriptorByMessageType(10035),
              Registry().GetLogDescriptorByMessageType(10153));
}

TEST(LogTypeRegistryContentTest, AliasesAndColumnlessNumbers)
{
    // Rows with log type 0 must be unknown to the registry; MapNumber is asked only about the
    // others, as there is no log type to expect for an unknown number.
    const struct
    {
        std::int32_t symbol;
        std::int32_t logType;  // 0: belongs to no column
    } cases[] = {
        {200, 13}, {1788, 13}, {1482, 58}, {1795, 58}, {5440, 15}, {1799, 60}, {3718, 0},
        {3844, 0}, {3742, 0},  {3872, 0},  {4329, 0},  {4660, 0},  {5191, 0},  {5192, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(Registry().HasSymbol(c.symbol), c.logType != 0);
        if (c.logType != 0)
        {
            EXPECT_EQ(Registry().MapNumber(c.symbol), c.logType);
        }
    }
}

TEST(LogTypeRegistryContentTest, ColumnDefaults)
{
    // A row with nullopt demands a column without any default, which differs from a default that
    // is present. Symbol 4731 of log type 17, for instance, must carry the text "0".
    const struct
    {
        std::int32_t logType;
        std::int32_t symbol;
        std::string name;
        std::optional<std::string> value;
    } cases[] = {
        {17, 2355, "CSN", std::nullopt},  {17, 4731, "Handled", "0"},   {17, 4911, "Hash", ""},
        {102, 2356, "CSN", std::nullopt}, {268, 5514, "Released", "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        const auto column = Registry().GetLogDescriptor(c.logType)->GetSymbolDescriptor(c.symbol);
        EXPECT_EQ(column->GetSymbolOriginalName(), c.name);
        EXPECT_EQ(column->GetTags().GetDefaultValue(), c.value);
    }
}

TEST(LogTypeRegistryContentTest, FunctionalityProductBuilderRegistersBothProductLogs)
{
    // A registry of its own, so the count shows only what this one builder adds: the pairs 16 with
    // 61 and 14 with 59, hence 4 log types for two descriptors.
    CLogTypeRegistry registry;
    GetLogTypeBuilders().at(24)(registry);
    EXPECT_EQ(registry.GetLogTypeCount(), 4u);
    EXPECT_EQ(registry.GetLogDescriptor(16)->GetLogGroups(), (std::set<std::int32_t>{6}));
    EXPECT_EQ(registry.GetLogDescriptor(61), registry.GetLogDescriptor(16));
    EXPECT_EQ(registry.GetLogDescriptor(14)->GetLogGroups(),
              (std::set<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 17}));
    EXPECT_EQ(registry.GetLogDescriptor(59), registry.GetLogDescriptor(14));
}

// Message type 10533 and log type 223 map to each other in both directions. Message type 10330 is
// different: it finds the descriptor of log type 136, yet asking for its log type throws.
TEST(LogTypeRegistryContentTest, MessageTypeRoundTripsAndTheStatusMessageTypeOfTheTestLog)
{
    EXPECT_EQ(Registry().GetLogType(10533), 223);
    EXPECT_EQ(Registry().GetEventLogMessageType(223), 10533);
    EXPECT_EQ(Registry().GetLogDescriptorByMessageType(10330), Registry().GetLogDescriptor(136));
    EXPECT_THAT([] { Registry().GetLogType(10330); },
                ThrowsMessage<std::runtime_error>("The message type is not from this message descriptor"));
}

TEST(LogTypeRegistryContentTest, RepositorySymbolsByTag)
{
    // One descriptor answers for both 165 and 164, so the log type passed with the tag selects the
    // side: tag 2 gives 3463 for the first and 3479 for the second. Tag 4 exists only for 165, and
    // asking 164 for it must throw.
    const auto& log = Registry().GetLogDescriptor(165);
    const struct
    {
        std::int32_t logType;
        std::int32_t tag;
        std::int32_t symbol;  // 0: no column carries the tag
    } cases[] = {{165, 4, 3464}, {164, 4, 0}, {165, 2, 3463}, {164, 2, 3479}, {165, 1, 3460}, {164, 1, 3476}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.logType) + " tag " + std::to_string(c.tag));
        if (c.symbol != 0)
            EXPECT_EQ(log->GetSymbolTypeByTag(c.logType, c.tag), c.symbol);
        else
            EXPECT_THAT([&] { log->GetSymbolTypeByTag(c.logType, c.tag); },
                        ThrowsMessage<std::runtime_error>("CLogDescriptor: Cannot find tag"));
    }
}

TEST(LogTypeRegistryContentTest, RepositoryServerDeltaRecordNeedsOnlyItsMandatoryColumns)
{
    // Holds one value of the fitting kind for each mandatory column of log type 127, including a
    // UUID text of the required 36 characters.
    CSymbolContainer record;
    record.AddUuid(2269, "01234567-89ab-cdef-0123-456789abcdef").AddInt64(2271, 1).AddCurrentTime(2272);
    record.AddInt64(2273, 1).AddString(2274, "app").AddString(2276, "1.0").AddString(2277, "type");
    record.AddString(2279, "en");
    const auto validate = [](const CSymbolContainer& r)
    {
        CSymbolContainerValidator::ValidateSymbolContainer(r, Registry().GetMessageDescriptorByLogType(127),
                                                           127);
    };
    // Changelog (2281), Name (2275) and Systems (2278) left out.
    EXPECT_NO_THROW(validate(record));
    // The same record has just passed, so the missing symbol is the only possible cause of the
    // failure below.
    record.RemoveSymbol(2279);
    EXPECT_THAT(
        [&] { validate(record); },
        ThrowsMessage<std::runtime_error>("CSymbolContainerValidator [REPOSITORY_SERVER_STATUS]: Container "
                                          "is missing symbol '2279' (symbol is mandatory)"));
}

}  // namespace
}  // namespace Brix::Common::Logs
