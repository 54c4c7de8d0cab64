/*
 * Checks the calls that hand modules the program data directory and status codes. A setter stores
 * the directory as shared state, and the service copies it into a caller's buffer of 16-bit units,
 * with capacity counted in units and status 0 for success. The fixture sets the directory before a
 * test and empties it afterwards, so that no value leaks into the next one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/core/HostServices.h"

using namespace Brix::Kernel::Common;

namespace
{

// Stops at the first zero unit. Untouched 0x4141 filler would come out as a run of 'A', so an
// expected empty text also proves that a zero was written at the start.
std::string Narrow(const std::vector<std::uint16_t>& units)
{
    std::string text;
    for (const auto unit : units)
    {
        if (unit == 0)
        {
            break;
        }
        text.push_back(static_cast<char>(unit));
    }
    return text;
}

class HostServicesTest : public testing::Test
{
protected:
    void SetUp() override { SetProgramDataDirectoryForModules(kDirectory); }
    void TearDown() override { SetProgramDataDirectoryForModules(""); }

    const std::string kDirectory = "/var/opt/telvane/server/";
};

}  // namespace

TEST_F(HostServicesTest, ProgramDataDirectoryNeedsRoomForTheTerminatingZero)
{
    const auto length = static_cast<std::uint32_t>(kDirectory.size());
    const struct
    {
        std::uint32_t capacity;
        std::uint32_t status;
        std::string text;
    } cases[] = {
        {length, 7009, ""},          {length - 1, 7009, ""},       {1, 7009, ""},
        {length + 1, 0, kDirectory}, {length + 10, 0, kDirectory},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        // Longer than the largest capacity passed, length + 10, so an overrun stays inside the
        // vector and shows up as changed filler.
        std::vector<std::uint16_t> buffer(length + 16, 0x4141);
        EXPECT_EQ(HostServiceProgramDataDirectory(buffer.data(), c.capacity), c.status);
        EXPECT_EQ(Narrow(buffer), c.text);
        if (c.status == 0)
        {
            EXPECT_EQ(buffer[length], 0);
            // Nothing is written past the terminating zero.
            EXPECT_EQ(buffer[length + 1], 0x4141);
        }
    }
}

TEST_F(HostServicesTest, ProgramDataDirectoryWithoutRoomTouchesNothing)
{
    std::uint16_t untouched = 0x4141;
    EXPECT_EQ(HostServiceProgramDataDirectory(&untouched, 0), 7009u);
    EXPECT_EQ(untouched, 0x4141);
    // Capacity is judged before the pointer: null with 0 gives 7009, null with 100 gives 7010.
    EXPECT_EQ(HostServiceProgramDataDirectory(nullptr, 0), 7009u);
    EXPECT_EQ(HostServiceProgramDataDirectory(nullptr, 100), 7010u);
}

TEST_F(HostServicesTest, BytesAboveSevenBitsAreWidenedOneUnitEach)
{
    // The 0xc3 byte must arrive as 0x00c3; widening through a signed char would give 0xffc3.
    SetProgramDataDirectoryForModules("/d\xc3\xa9/");
    std::vector<std::uint16_t> buffer(8, 0x4141);
    ASSERT_EQ(HostServiceProgramDataDirectory(buffer.data(), 6), 0u);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_EQ(buffer[2], 0xc3);
    EXPECT_EQ(buffer[3], 0xa9);
    EXPECT_EQ(buffer[5], 0);
    // Five bytes need six units.
    EXPECT_EQ(HostServiceProgramDataDirectory(buffer.data(), 5), 7009u);
}

TEST(HostServices, UnavailableServicesAlwaysFail)
{
    int anything = 0;
    EXPECT_EQ(HostService2043(nullptr), 5000u);
    EXPECT_EQ(HostService2043(&anything), 5000u);
    EXPECT_EQ(HostService2044(nullptr), 5000u);
    EXPECT_EQ(HostService2044(&anything), 5000u);
}
