/*
 * Checks the lookups that describe the three dependant tables and the record that keeps one
 * sequence number for each of them. The record starts with -1 in each slot, which counts as empty,
 * and it can be merged with another record, filled from a map keyed by log type, written back to
 * one, or compared slot by slot.
 */
#include "infrastructure/utilities/TessmoorDependantTables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Brix::Common::Tessmoor
{
namespace
{

using testing::ThrowsMessage;

TEST(TessmoorDependantTablesTest, DescriptorsAndKeys)
{
    EXPECT_EQ(GetDependantTableName(CDependantTableId::Firewall), "tblf_firewallagregated_event");
    EXPECT_EQ(GetDependantTableLogType(CDependantTableId::FilteredWebsites), std::make_pair(10531, 4493));
    EXPECT_EQ(GetCurrentlySyncCsnKey(CDependantTableId::Threat), "tessmoor-currently-sync-csn-threat");
    EXPECT_EQ(GetStatusTableName(), "tblf_tessmoor_status");
    EXPECT_EQ(GetDependantTableIds().size(), 3u);
    // The valid ids are 0 to 2, so 3 is the first value past the end and must throw.
    EXPECT_THAT([] { GetDependantTableShortName(static_cast<CDependantTableId>(3)); },
                ThrowsMessage<std::out_of_range>("DependantTableIdToIndex: id not found."));
}

TEST(TessmoorDependantTablesTest, CsnRecordOperations)
{
    CTessmoorDependantCsns csns;
    EXPECT_EQ(csns.ToString(), "CTessmoorDependantCsns(threat:-1, firewall:-1, fwebsites:-1)");
    EXPECT_TRUE(csns.IsEmpty());
    // Zero is a real sequence number; only -1 counts as empty.
    csns[CDependantTableId::Firewall] = 0;
    EXPECT_FALSE(csns.IsEmpty());

    CTessmoorDependantCsns merged(1, 2, 3);
    // The -1 in the second record leaves the 2 in place, while 5 and 7 replace 1 and 3.
    merged.MergeFrom(CTessmoorDependantCsns(5, -1, 7));
    EXPECT_EQ(merged, CTessmoorDependantCsns(5, 2, 7));

    CTessmoorDependantCsns taken(9, 9, 9);
    // Slots without an entry in the map are reset to -1, so the old 9 of the firewall slot does
    // not survive.
    EXPECT_EQ(taken.TakeFromMap({{10225, 4}, {10531, 6}}), 1);
    EXPECT_EQ(taken, CTessmoorDependantCsns(4, -1, 6));

    // Entries already in the map under other log types are kept, and the firewall value 2 is not
    // written.
    CTessmoorDependantCsns::LogTypeCsns map{{10213, 100}};
    CTessmoorDependantCsns(1, 2, 3).PutIntoMap(map);
    EXPECT_EQ(map, (CTessmoorDependantCsns::LogTypeCsns{{10213, 100}, {10225, 1}, {10531, 3}}));

    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    // The pairs arrive in slot order: (1, 1) gives false, (5, 2) gives true, and (3, 3) is never
    // compared.
    EXPECT_TRUE(CTessmoorDependantCsns(1, 5, 3).AnyOf(
        [&](std::int64_t own, std::int64_t other)
        {
            seen.emplace_back(own, other);
            return own > other;
        },
        CTessmoorDependantCsns(1, 2, 3)));
    EXPECT_EQ(seen.size(), 2u) << "stops at the first true call";
    EXPECT_THROW(csns.AnyOf({}, csns), std::bad_function_call);

    const CTessmoorDependantResult result{CTessmoorDependantCsns(10, 20, 30), 4};
    EXPECT_EQ(result.ToString(),
              "CTessmoorDependantResult(lastCsns:CTessmoorDependantCsns(threat:10, firewall:20, "
              "fwebsites:30), result-size:4)");
}

}  // namespace
}  // namespace Brix::Common::Tessmoor
