/*
 * Pins how many connections the floating strategy asks for at a given count, without a pool or
 * database.
 */
#include <gtest/gtest.h>

#include "database/pool/AcquisitionStrategy.h"

namespace Brix::Database::Common
{
namespace
{

TEST(AcquisitionStrategyTest, GrowsToMinimumThenByStepUpToMaximum)
{
    struct Case
    {
        int count;
        int expected;
    };
    CAcquisitionStrategyFloatingPoolSize strategy(8, 24, 2);
    // Below the minimum the whole gap is asked for, from there one step. At 23 a step of 2 would
    // pass 24, so 1 is left; 30 gives 0, not a negative number.
    for (const Case& c : {Case{0, 8}, Case{7, 1}, Case{8, 2}, Case{23, 1}, Case{24, 0}, Case{30, 0}})
        EXPECT_EQ(strategy.GetNumberOfConnectionsToCreate(c.count), c.expected) << "count " << c.count;
    EXPECT_TRUE(strategy.IsFloating());
    EXPECT_EQ(strategy.GetMinimumPoolSize(), 8);
    EXPECT_EQ(strategy.GetMaximumPoolSize(), 24);
}

TEST(AcquisitionStrategyTest, LoweredMaximumStopsGrowthButMinimumStillFills)
{
    CAcquisitionStrategyFloatingPoolSize strategy(8, 24, 2);
    strategy.SetMaximumPoolSize(10);
    EXPECT_EQ(strategy.GetNumberOfConnectionsToCreate(9), 1);
    EXPECT_EQ(strategy.GetNumberOfConnectionsToCreate(10), 0);
    // The maximum now lies below the minimum: an empty pool still asks for all 8, but 5
    // connections ask for none.
    strategy.SetMaximumPoolSize(5);
    EXPECT_EQ(strategy.GetNumberOfConnectionsToCreate(0), 8);
    EXPECT_EQ(strategy.GetNumberOfConnectionsToCreate(5), 0);
    EXPECT_EQ(strategy.GetStep(), 2);
}

TEST(AcquisitionStrategyTest, StepIsCutToTheRange)
{
    // The range from 8 to 9 has room for one.
    EXPECT_EQ(CAcquisitionStrategyFloatingPoolSize(8, 9, 5).GetStep(), 1);
}

}  // namespace
}  // namespace Brix::Database::Common
