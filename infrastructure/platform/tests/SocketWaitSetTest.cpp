/*
 * Tests a set of sockets that are waited on together for reading or writing, using a connected
 * pair of local stream sockets that the fixture makes for each test. Requests are added per kind
 * and descriptor, a wait returns how many became ready, and readiness is then asked per kind and
 * descriptor. A wait returns 0 when time runs out and -1 on failure, with the reason in the layer
 * error.
 */
#include "infrastructure/platform/SocketWaitSet.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Time.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

class SocketWaitSetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        set = SocketWaitSetCreate();
        ASSERT_NE(set, nullptr);
    }
    void TearDown() override
    {
        // This also runs when SetUp stopped early, which is why the descriptors start at -1:
        // closing -1 merely fails.
        SocketWaitSetFree(set);
        close(pair[0]);
        close(pair[1]);
    }
    int pair[2] = {-1, -1};
    SocketWaitSet* set = nullptr;
};

TEST_F(SocketWaitSetTest, KindsShareOneEntry)
{
    SocketWaitSetAdd(set, SOCKET_WAIT_READABLE, pair[0]);
    SocketWaitSetAdd(set, SOCKET_WAIT_WRITABLE, pair[0]);
    // Nothing to read yet: only writable.
    EXPECT_EQ(SocketWaitSetWait(set, 1000, nullptr), 1);
    EXPECT_TRUE(SocketWaitSetIsReady(set, SOCKET_WAIT_WRITABLE, pair[0]));
    EXPECT_FALSE(SocketWaitSetIsReady(set, SOCKET_WAIT_READABLE, pair[0]));

    // The first wait found reading not ready, so it is requested again before a byte is sent.
    SocketWaitSetAdd(set, SOCKET_WAIT_READABLE, pair[0]);
    EXPECT_EQ(write(pair[1], "x", 1), 1);
    // The count is of ready requests, not of sockets: one descriptor that is both readable and
    // writable gives 2.
    EXPECT_EQ(SocketWaitSetWait(set, 1000, nullptr), 2);
    EXPECT_TRUE(SocketWaitSetRemove(set, SOCKET_WAIT_READABLE, pair[0]));
    // The writing request stays.
    EXPECT_TRUE(SocketWaitSetIsReady(set, SOCKET_WAIT_WRITABLE, pair[0]));
    EXPECT_FALSE(SocketWaitSetIsReady(set, SOCKET_WAIT_READABLE, pair[0]));
    EXPECT_TRUE(SocketWaitSetRemove(set, SOCKET_WAIT_WRITABLE, pair[0]));
    EXPECT_FALSE(SocketWaitSetRemove(set, SOCKET_WAIT_WRITABLE, pair[0]));  // gone
    EXPECT_FALSE(SocketWaitSetIsReady(set, 7, pair[0]));
}

TEST_F(SocketWaitSetTest, RemovingMovesTheLastEntryIntoPlace)
{
    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
    SocketWaitSetAdd(set, SOCKET_WAIT_READABLE, pair[0]);
    SocketWaitSetAdd(set, SOCKET_WAIT_READABLE, other[0]);
    // Removes the first of two entries, so the wait below succeeds only if the entry for other[0]
    // is still intact.
    SocketWaitSetRemove(set, SOCKET_WAIT_READABLE, pair[0]);
    EXPECT_EQ(write(other[1], "y", 1), 1);
    EXPECT_EQ(SocketWaitSetWait(set, 1000, nullptr), 1);
    EXPECT_TRUE(SocketWaitSetIsReady(set, SOCKET_WAIT_READABLE, other[0]));

    SocketWaitSet* copy = SocketWaitSetCopy(set);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(SocketWaitSetIsReady(copy, SOCKET_WAIT_READABLE, other[0]));
    // Clearing the original leaves the copy's entries alone, so the two share no state and each
    // must be freed.
    SocketWaitSetClear(set);
    EXPECT_FALSE(SocketWaitSetIsReady(set, SOCKET_WAIT_READABLE, other[0]));
    EXPECT_TRUE(SocketWaitSetIsReady(copy, SOCKET_WAIT_READABLE, other[0]));
    SocketWaitSetFree(copy);
    close(other[0]);
    close(other[1]);
}

TEST_F(SocketWaitSetTest, TimeOutsAndDeadlines)
{
    SocketWaitSetAdd(set, SOCKET_WAIT_READABLE, pair[0]);
    PlatformSetLayerError(0);
    EXPECT_EQ(SocketWaitSetWait(set, 10, nullptr), 0);
    EXPECT_EQ(PlatformGetLastError(), 15);

    // A deadline started longer ago than the timeout: no wait at all.
    SocketWaitDeadline deadline{1, PlatformTickMs() - 5000};
    SocketWaitSetAdd(set, SOCKET_WAIT_READABLE, pair[0]);
    EXPECT_EQ(write(pair[1], "x", 1), 1);
    PlatformSetLayerError(0);
    EXPECT_EQ(SocketWaitSetWait(set, 1000, &deadline), 0);
    EXPECT_EQ(PlatformGetLastError(), 15);

    // A deadline not yet started is started by the wait itself. The unread byte from above then
    // makes the same request ready.
    SocketWaitDeadline fresh{0, 0};
    EXPECT_EQ(SocketWaitSetWait(set, 1000, &fresh), 1);
    EXPECT_EQ(fresh.started, 1);
}

TEST_F(SocketWaitSetTest, ClosedDescriptorFailsWithBadDescriptor)
{
    // A duplicate has its own descriptor number, so it can be closed here while pair[0] stays open
    // for TearDown.
    int extra = dup(pair[0]);
    SocketWaitSetAdd(set, SOCKET_WAIT_READABLE, extra);
    close(extra);
    EXPECT_EQ(SocketWaitSetWait(set, 100, nullptr), -1);
    EXPECT_EQ(PlatformGetLastError(), 34);
    // Negative values become -1, and others such as 9 pass through unchanged.
    EXPECT_EQ(SocketNormalize(-5), -1);
    EXPECT_EQ(SocketNormalize(9), 9);
}
