/*
 * Tests three small helpers: the ten-byte token computed from a 20-byte credential and a number,
 * the byte reversal inside 32-bit words, and the write loop that carries on until all data has
 * gone out.
 */
#include "pki/crypto/DigestHelpers.h"
#include "pki/testing/Hex.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Brix::Pki
{
namespace
{

TEST(DigestHelpersTest, ShortTokenOfACredential)
{
    uint8_t credential[20];
    for (int i = 0; i < 20; ++i)
        credential[i] = static_cast<uint8_t>(i);
    uint8_t token[16];
    std::memset(token, 0xEE, sizeof token);
    // One argument is wrong in each call: a 19-byte credential, a 16-byte token, then each null
    // pointer. The 0xEE filling must survive all four.
    EXPECT_EQ(ComputeShortToken(credential, 19, 1, token, 10), kShortTokenBadArguments);
    EXPECT_EQ(ComputeShortToken(credential, 20, 1, token, 16), kShortTokenBadArguments);
    EXPECT_EQ(ComputeShortToken(nullptr, 20, 1, token, 10), kShortTokenBadArguments);
    EXPECT_EQ(ComputeShortToken(credential, 20, 1, nullptr, 10), kShortTokenBadArguments);
    EXPECT_EQ(token[0], 0xEE);
    // The four bytes of the number differ, so feeding them in another order would change the
    // hashed input.
    ASSERT_EQ(ComputeShortToken(credential, 20, 0x01020304, token, 10), kShortTokenOk);
    EXPECT_EQ(Testing::ToHex(token, 10), "4a59bec0cc35652f89b8");
    EXPECT_EQ(token[10], 0xEE);
}

TEST(DigestHelpersTest, ReverseWordBytes)
{
    uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each group of four is reversed on its own: 01 02 03 04 becomes 04 03 02 01, and the groups
    // keep their places.
    ReverseWordBytes(bytes, sizeof bytes);
    EXPECT_EQ(Testing::ToHex(bytes, sizeof bytes), "0403020108070605");
}

TEST(DigestHelpersTest, WriteAllWritesEverythingAcrossPartialWrites)
{
    // With nothing to write the invalid descriptor does not matter; one byte is enough to make it
    // fail.
    EXPECT_EQ(WriteAll(-1, "x", 0), 0);
    EXPECT_EQ(WriteAll(-1, "x", 1), -1);

    // A socket with a small send buffer takes the data in several pieces.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // One mebibyte is far more than the send buffer holds, so the reader thread must already be
    // draining the other end or the blocking write would never finish.
    const std::vector<uint8_t> data(1 << 20, 0x5A);
    std::vector<uint8_t> received;
    std::thread reader(
        [&]
        {
            uint8_t chunk[4096];
            ssize_t got;
            while ((got = read(pair[1], chunk, sizeof chunk)) > 0)
                received.insert(received.end(), chunk, chunk + got);
        });
    EXPECT_EQ(WriteAll(pair[0], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    // Closing the writing end gives the reader its end of file. Joining before this would wait
    // forever, and the received bytes may be compared only after the join.
    close(pair[0]);
    reader.join();
    close(pair[1]);
    EXPECT_EQ(received, data);
}

}  // namespace
}  // namespace Brix::Pki
