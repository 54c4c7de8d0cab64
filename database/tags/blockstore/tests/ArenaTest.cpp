#include "database/tags/blockstore/Arena.h"

#include <gtest/gtest.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

TEST(ArenaTest, SmallRequestsShareBlocksLargeOnesGetTheirOwn)
{
    Arena arena;
    EXPECT_EQ(arena.TotalSize(), 0U);
    char* first = arena.Allocate(10);
    EXPECT_EQ(arena.BlockCount(), 1U);
    EXPECT_EQ(arena.Remaining(), 4086U);
    EXPECT_EQ(arena.TotalSize(), 4096U);

    arena.Allocate(5000);
    EXPECT_EQ(arena.BlockCount(), 2U);
    EXPECT_EQ(arena.TotalSize(), 9096U);
    // The dedicated block leaves the current block current.
    EXPECT_EQ(arena.Allocate(6), first + 10);
    EXPECT_EQ(arena.Remaining(), 4080U);

    // A request of at most 1,024 bytes that does not fit opens a new block.
    arena.Allocate(4000);
    EXPECT_EQ(arena.Remaining(), 80U);
    arena.Allocate(100);
    EXPECT_EQ(arena.BlockCount(), 3U);
    EXPECT_EQ(arena.Remaining(), 3996U);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
