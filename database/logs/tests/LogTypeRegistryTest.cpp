/*
 * Checks the tables that tie log types, message types and symbol numbers together. The earlier
 * tests read the shared registry, so their numbers pin what the standard build steps register and
 * fail when a step changes. The later ones register columns by hand in a registry of their own, or
 * wrap the build steps to count them or make one fail and hand them to CLogTypeRegistryOnce.
 * Errors are matched by exception type and whole message text, so rewording a message breaks a
 * test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

#include "database/logs/LogTypeRegistry.h"

namespace Brix::Common::Logs
{
namespace
{

using ::testing::ThrowsMessage;

const CLogTypeRegistry& Registry()
{
    return GetLogTypeRegistry();
}

// Log types 95 and 96 form one family: 95 is the status log with message type 10231, 96 the event
// log with 10232, and 10229 is the event message that belongs to 95. The comparisons are by
// pointer, so equal but separate descriptors would fail.
TEST(LogTypeRegistryTest, StatusLogTypeIsOneDescriptorUnderAllItsNumbers)
{
    const auto& registry = Registry();
    const auto& descriptor = registry.GetLogDescriptor(95);
    EXPECT_EQ(registry.GetLogDescriptor(96), descriptor);
    for (const std::int32_t messageType : {10229, 10231, 10232})
    {
        SCOPED_TRACE(messageType);
        EXPECT_EQ(registry.GetLogDescriptorByMessageType(messageType), descriptor);
        EXPECT_EQ(&registry.GetMessageDescriptorByMessageType(messageType), &descriptor->GetDescriptor());
    }
    EXPECT_EQ(registry.GetEventLogMessageType(95), 10229);
    EXPECT_EQ(registry.GetEventLogMessageType(96), 10232);
    EXPECT_EQ(registry.GetStatusLogMessageType(95), 10231);
    // A log type foreign to the family does not throw here; 12345 gets the same message type as
    // 96.
    EXPECT_EQ(descriptor->GetDescriptor().GetMessageTypeOfLogType(12345), 10232);
}

TEST(LogTypeRegistryTest, MessageTypeLookupsGiveTheirLogTypesOrTheirErrors)
{
    const auto& registry = Registry();
    // A row with an empty error expects logType; in the other rows the 0 is a filler that is not
    // compared. The delta lookup folds all three messages of the family into 95, while the plain
    // lookup keeps 95 and 96 apart and refuses 10231.
    const struct
    {
        std::int32_t messageType;
        bool delta;
        std::int32_t logType;
        std::string error;
    } cases[] = {
        {10229, false, 95, ""},
        {10232, false, 96, ""},
        {10231, false, 0, "The message type is not from this message descriptor"},
        {10230, false, 0, "GetLogType: bus mesage type 10230 is not a log"},
        {10295, false, 122, ""},
        {10232, true, 95, ""},
        {10231, true, 95, ""},
        {10229, true, 95, ""},
        {10295, true, 0, "Invalid log type for delta log"},
        {10230, true, 0, "GetLogType: bus mesage type 10230 is not a log"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.messageType) + (c.delta ? " delta" : ""));
        // The lookup is wrapped so that it runs inside the matcher, which has to catch the
        // exception itself.
        const auto lookup = [&]
        { return c.delta ? registry.GetDeltaLogType(c.messageType) : registry.GetLogType(c.messageType); };
        if (c.error.empty())
            EXPECT_EQ(lookup(), c.logType);
        else
            EXPECT_THAT(lookup, ThrowsMessage<std::runtime_error>(c.error));
    }
}

TEST(LogTypeRegistryTest, SymbolNumbersAndAliasesMapToTheirLogTypes)
{
    const auto& registry = Registry();
    const struct
    {
        std::int32_t symbol;
        std::int32_t logType;
    } cases[] = {{1718, 95},  {1739, 96}, {3538, 95}, {3547, 96}, {4429, 167}, {1967, 106},
                 {4653, 108}, {1717, 95}, {1741, 96}, {1743, 96}, {2210, 122}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        EXPECT_TRUE(registry.Contains(c.symbol));
        EXPECT_EQ(registry.MapNumber(c.symbol), c.logType);
    }
    EXPECT_FALSE(registry.Contains(999999));
    // Unknown numbers surface as the exception of the container behind each lookup, so exchanging
    // that container can change the type or text expected here.
    EXPECT_THAT([&] { registry.MapNumber(999999); },
                ThrowsMessage<std::exception>("flat_map::at key not found"));
    EXPECT_THAT([&] { registry.GetLogDescriptor(9999); },
                ThrowsMessage<std::out_of_range>("unordered_map::at"));
    EXPECT_THAT([&] { registry.GetMessageDescriptorByMessageType(1); },
                ThrowsMessage<std::out_of_range>("unordered_map::at"));
    EXPECT_THAT([&] { registry.GetStatusLogMessageType(122); },
                ThrowsMessage<std::runtime_error>("Invalid message type for delta log"));
}

// All 64 steps: 127 families, 81 of them with a status log type.
TEST(LogTypeRegistryTest, TotalsOfTheRegisteredSteps)
{
    const auto& registry = Registry();
    // A family without a status log has one log type and one message type; one with a status log
    // has two and three. That gives 46 + 81 * 2 = 208 log types and 46 + 81 * 3 = 289 message
    // types.
    EXPECT_EQ(registry.GetLogTypeCount(), 208u);
    EXPECT_EQ(registry.GetMessageTypeCount(), 289u);
    EXPECT_EQ(registry.GetSymbolCount(), 3028u);
    std::vector<std::int32_t> events;
    registry.GetAllEventLogTypes(events);
    EXPECT_EQ(events.size(), 208u);
    std::vector<std::int32_t> deltas;
    registry.GetAllDeltaLogTypes(deltas);
    EXPECT_EQ(deltas.size(), 162u);
    // The lists hold one entry per registered log type, not per distinct value: 95 and 96 both
    // contribute 96 to the events and 95 to the deltas. Hence 162 deltas for 81 families, and
    // callers that need distinct values must remove the repeats.
    EXPECT_EQ(std::count(events.begin(), events.end(), 96), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), 122), 1);
    EXPECT_EQ(std::count(deltas.begin(), deltas.end(), 95), 2);
}

TEST(LogTypeRegistryTest, OnlyTheThreeMultiProductLogTypesCarryTheFlag)
{
    const auto& registry = Registry();
    std::vector<std::int32_t> logTypes;
    registry.GetAllEventLogTypes(logTypes);
    std::set<std::int32_t> flagged;
    for (const auto logType : logTypes)
    {
        // The event list names a status family by its event number, so the number is turned into
        // the delta log type before it is stored. The set absorbs the second visit to the same
        // family.
        if (registry.GetLogDescriptor(logType)->IsMultiProduct())
            flagged.insert(registry.GetMessageDescriptorByLogType(logType).GetDeltaLogType());
    }
    EXPECT_EQ(flagged, (std::set<std::int32_t>{136, 167, 248}));
    EXPECT_FALSE(registry.GetLogDescriptor(95)->IsMultiProductStatusLog());
}

// Keeps the order of the list, so comparing the result with a vector also checks the column order.
std::vector<std::string> Names(const SymbolDescriptorList& columns)
{
    std::vector<std::string> names;
    for (const auto& column : columns)
        names.push_back(column->GetSymbolOriginalName());
    return names;
}

TEST(LogTypeRegistryTest, ActiveThreatsColumnsByListAndByTag)
{
    const auto& log = Registry().GetLogDescriptor(95);
    EXPECT_EQ(log->GetDeltaSymbols().size(), 22u);
    EXPECT_EQ(log->GetEventSymbols().size(), 22u);
    const std::vector<std::string> keys = {"ThreatType", "ThreatName", "ThreatFlags", "ObjectType",
                                           "ObjectUri"};
    // The key columns have the same names and order on both sides, although each side has its own
    // symbol numbers.
    EXPECT_EQ(Names(log->GetDeltaSymbolsByTag(TAG_KEY)), keys);
    EXPECT_EQ(Names(log->GetEventSymbolsByTag(TAG_KEY)), keys);
    EXPECT_EQ(log->GetDeltaSymbols().front()->GetSymbolOriginalName(), "SourceUuid");
    EXPECT_EQ(log->GetEventSymbols().back()->GetSymbolOriginalName(), "HeldTo");
    // The two sides are not mirror images: HeldTo exists for events and DeltaAction for deltas,
    // which is why the counts agree at 22 while the columns differ.
    EXPECT_EQ(Names(log->GetEventSymbolsByTag(TAG_HELDTO)), std::vector<std::string>{"HeldTo"});
    EXPECT_FALSE(log->HasDeltaSymbolsByTag(TAG_HELDTO));
    EXPECT_EQ(log->FindDeltaSymbolByTag(TAG_ACTION)->GetSymbolOriginalName(), "DeltaAction");

    // One column has a number per log type, so the log type picks the side: SourceUuid is 1717 for
    // 95 and 1738 for 96. A tag missing on that side throws, as does a log type of another family.
    EXPECT_EQ(log->GetSourceUuidSymbol(95), 1717);
    EXPECT_EQ(log->GetSourceUuidSymbol(96), 1738);
    EXPECT_EQ(log->GetOccuredSymbol(96), 1741);
    EXPECT_EQ(log->GetActionSymbol(95), 1721);
    EXPECT_THAT([&] { log->GetActionSymbol(96); },
                ThrowsMessage<std::runtime_error>("CLogDescriptor: Cannot find tag"));
    EXPECT_THAT(
        [&] { log->GetSymbolNumberByTag(122, TAG_KEY); },
        ThrowsMessage<std::invalid_argument>("CLogDescriptor: Invalid logtype for this log descriptor"));

    // The descriptor's own lookups take main numbers; alias 1742 is refused, by a different
    // message in each method. An alias has to go through the keyed map first. That map lists
    // aliases alone, so a main number such as 1741 is absent from it.
    EXPECT_EQ(log->GetSymbolDescriptor(1741)->GetSymbolOriginalName(), "Occurred");
    EXPECT_THAT([&] { log->GetSymbolDescriptor(1742); },
                ThrowsMessage<std::out_of_range>(
                    "CLogDescriptor: Cannot find symboltype in CLogDescriptor::GetSymbolDescriptor"));
    EXPECT_THAT([&] { log->FindSymbol(1742); }, ThrowsMessage<std::out_of_range>("map::at"));
    const auto& aliases = log->GetKeyedSymbolMap();
    EXPECT_EQ(aliases.at(1742), 1741);
    EXPECT_EQ(aliases.at(1743), 1741);
    EXPECT_EQ(aliases.count(1741), 0u);
}

TEST(LogTypeRegistryTest, DefaultsAndOtlLengthsOfColumns)
{
    const auto& registry = Registry();
    // Throws when the column is missing, so a renamed column gives a clear failure instead of a
    // null pointer.
    const auto column = [&](std::int32_t logType, const std::string& name)
    {
        for (const auto& c : registry.GetLogDescriptor(logType)->GetEventSymbols())
        {
            if (c->GetSymbolOriginalName() == name)
                return c;
        }
        throw std::runtime_error("no column " + name);
    };
    const auto hash = column(166, "Hash");
    // An empty default and no default are different states: Hash has the first, ProcessName the
    // second.
    ASSERT_TRUE(hash->GetTags().GetDefaultValue().has_value());
    EXPECT_EQ(*hash->GetTags().GetDefaultValue(), "");
    EXPECT_FALSE(column(166, "ProcessName")->GetTags().GetDefaultValue().has_value());
    int actions = 0;
    std::vector<std::int32_t> logTypes;
    registry.GetAllEventLogTypes(logTypes);
    // The same column object can be met several times, because event log types repeat in the list.
    // Counting by address makes the 3 below a number of distinct columns.
    std::set<const CSymbolDescriptor*> seen;
    for (const auto logType : logTypes)
    {
        const auto& log = registry.GetLogDescriptor(logType);
        for (const auto& list : {log->GetEventSymbols(), log->GetDeltaSymbols()})
        {
            for (const auto& c : list)
            {
                if (c->GetSymbolOriginalName() == "Action" && c->GetTags().GetDefaultValue() &&
                    seen.insert(c.get()).second)
                {
                    EXPECT_EQ(*c->GetTags().GetDefaultValue(), "25769803783");
                    ++actions;
                }
            }
        }
    }
    EXPECT_EQ(actions, 3);
    EXPECT_EQ(column(122, "Audit_Detail")->GetOtlLength(), 3500u);
    EXPECT_EQ(column(122, "SourceUuid")->GetOtlLength(), 16u);
}

// A length comes from digits between a closed pair of brackets. Everything else gives 0 without an
// exception, whether the type has no length or the text is malformed, so 0 cannot tell the two
// apart.
TEST(LogTypeRegistryTest, OtlLengthParsing)
{
    const struct
    {
        const char* otl;
        std::uint64_t length;
    } cases[] = {{"char[255]", 255}, {"char[125]", 125}, {"raw[16]", 16}, {"bigint", 0},  {"int", 0},
                 {"timestamp", 0},   {"raw_long", 0},    {"char[]", 0},   {"char[12", 0}, {"char[x]", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CSymbolDescriptor::ParseOtlLength(c.otl), c.length) << c.otl;
}

// Builds a single column whose alias is the event number plus one, so event 20 also claims 21. Tag
// 6 is added twice on purpose, to show that tags form a set.
std::vector<SymbolDescriptorArgs> OneColumn(std::int32_t delta, std::int32_t event, std::string otl)
{
    SymbolDescriptorArgs column;
    column.name = "Column";
    column.deltaSymbol = delta;
    column.eventSymbol = event;
    column.eventAliases = {event + 1};
    column.otlType = std::move(otl);
    column.tags.AddTag(1).AddTag(6).AddTag(6);
    return {column};
}

TEST(LogTypeRegistryTest, RegistrationChecksAndFirstLogTypeWins)
{
    CLogTypeRegistry registry;
    const auto event = std::make_shared<const CLogMessageDescriptor>(500, 7);
    EXPECT_THAT([&] { registry.RegisterLogType(event, {}, OneColumn(-1, 10, "")); },
                ThrowsMessage<std::runtime_error>("CLogDescriptor: otlType string must not be empty"));
    // The message descriptor has no delta, so a delta symbol of 3 is refused where -1 is accepted.
    EXPECT_THAT(
        [&] { registry.RegisterLogType(event, {}, OneColumn(3, 10, "bigint")); },
        ThrowsMessage<std::runtime_error>(
            "CLogDescriptor: deltaSymbol must be -1 or less if this log descriptor has no delta. IE the "
            "deltaSymbol parameter must be negative!!"));
    const auto log = registry.RegisterLogType(event, {}, OneColumn(-1, 20, "bigint"));
    EXPECT_EQ(log->GetEventSymbolsByTag(6).size(), 1u);
    EXPECT_EQ(log->GetEventSymbols().front()->GetTags().GetTags(), (std::set<std::int32_t>{1, 6}));
    // Log type 8 claims symbols 20 and 21 again. This is no error, but both stay with log type 7,
    // so the order of registration decides who owns a shared number.
    registry.RegisterLogType(std::make_shared<const CLogMessageDescriptor>(600, 8), {},
                             OneColumn(-1, 20, "int"));
    EXPECT_EQ(registry.MapNumber(20), 7);
    EXPECT_EQ(registry.MapNumber(21), 7);
    // Symbol 10 belonged to the two refused registrations, which must leave no trace.
    EXPECT_FALSE(registry.Contains(10));
}

TEST(LogTypeRegistryTest, TwoThreadsBuildOnce)
{
    std::atomic<int> runs{0};
    std::vector<LogTypeBuilder> builders;
    // Each wrapper counts its run before passing the call on. The counter is atomic because either
    // thread may end up doing the build.
    for (const auto& builder : GetLogTypeBuilders())
        builders.push_back([&runs, builder](CLogTypeRegistry& r) { ++runs, builder(r); });
    CLogTypeRegistryOnce once(builders);
    CLogTypeRegistry* first = nullptr;
    CLogTypeRegistry* second = nullptr;
    std::thread a([&] { first = &once.Get(); });
    std::thread b([&] { second = &once.Get(); });
    // Both joins must come before the plain pointers are read. A total of 64 runs then shows that
    // the second caller got the finished registry and repeated no step.
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(runs.load(), 64);
    EXPECT_EQ(first->GetLogTypeCount(), 208u);
}

TEST(LogTypeRegistryTest, FailedBuildLeavesNothingAndTheNextCallBuildsAllSteps)
{
    bool fail = true;
    int runs = 0;
    std::vector<LogTypeBuilder> builders;
    const auto& steps = GetLogTypeBuilders();
    ASSERT_EQ(steps.size(), 64u);
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        // The index is captured by value because the loop is over when the step runs. The flag and
        // the counter are captured by reference, so changing them later affects the same wrappers.
        builders.push_back(
            [&, i](CLogTypeRegistry& r)
            {
                ++runs;
                if (i == 9 && fail)
                    throw std::runtime_error("step 10 fails");
                steps[i](r);
            });
    }
    CLogTypeRegistryOnce once(builders);
    EXPECT_THAT([&] { once.Get(); }, ThrowsMessage<std::runtime_error>("step 10 fails"));
    // Nine steps succeeded and the tenth was counted before it threw.
    EXPECT_EQ(runs, 10);
    fail = false;
    runs = 0;
    const auto& registry = once.Get();
    // The retry starts again at the first step; resuming at the tenth would give 55 runs. The full
    // totals show that the nine earlier registrations did not get in its way.
    EXPECT_EQ(runs, 64);
    EXPECT_EQ(registry.GetLogTypeCount(), 208u);
    EXPECT_EQ(registry.GetSymbolCount(), 3028u);
    EXPECT_EQ(&once.Get(), &registry);
    EXPECT_EQ(runs, 64);
}

}  // namespace
}  // namespace Brix::Common::Logs
