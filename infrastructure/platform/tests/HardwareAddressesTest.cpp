/*
 * Builds chains of network interfaces in memory and feeds them to the address collector, so the
 * result does not depend on the computer. The first call offers too little room and learns the
 * required size, the second repeats it with enough. At the end the call that asks the real system
 * is checked loosely.
 */
#include "infrastructure/platform/HardwareAddresses.h"

#include "infrastructure/platform/LastError.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <cstring>

namespace
{

// entry points into link and name of the same object, so a filled instance must not be copied or
// moved.
struct FakeInterface
{
    ifaddrs entry{};
    sockaddr_ll link{};
    char name[16]{};
};

void MakeInterface(FakeInterface& fake, const char* name, unsigned short type, unsigned char firstByte,
                   FakeInterface* next)
{
    std::strncpy(fake.name, name, sizeof(fake.name) - 1);
    fake.link.sll_family = AF_PACKET;
    fake.link.sll_hatype = type;
    fake.link.sll_halen = 6;
    const unsigned char bytes[6] = {firstByte, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(fake.link.sll_addr, bytes, 6);
    fake.entry.ifa_name = fake.name;
    fake.entry.ifa_addr = reinterpret_cast<sockaddr*>(&fake.link);
    fake.entry.ifa_next = next ? &next->entry : nullptr;
}

}  // namespace

TEST(HardwareAddressesTest, EthernetOnlyOncePerInterface)
{
    FakeInterface loopback, eth0, eth0Again, eth1;
    // Built from the tail forwards because each interface needs the address of its successor.
    MakeInterface(eth1, "eth1", ARPHRD_ETHER, 0xBB, nullptr);
    MakeInterface(eth0Again, "eth0", ARPHRD_ETHER, 0xAA, &eth1);
    MakeInterface(eth0, "eth0", ARPHRD_ETHER, 0xAA, &eth0Again);
    MakeInterface(loopback, "lo", ARPHRD_LOOPBACK, 0x00, &eth0);

    PlatformHardwareAddress addresses[4] = {};
    // Room for one 24-byte entry; two distinct Ethernet interfaces need 48.
    size_t size = 24;
    PlatformSetLayerError(0);
    EXPECT_EQ(PlatformHardwareAddressesFrom(&loopback.entry, addresses, &size), -1);
    EXPECT_EQ(PlatformGetLastError(), 8);
    EXPECT_EQ(size, 48u);
    // The first byte is lowest: AA 11 22 33 44 55 reads as 0x5544332211AA.
    EXPECT_EQ(addresses[0].address, 0x5544332211AAULL);
    EXPECT_EQ(addresses[0].length, 6u);
    EXPECT_EQ(addresses[0].kind, 1u);
    EXPECT_EQ(addresses[1].address, 0u);  // nothing beyond the capacity

    size = sizeof(addresses);
    EXPECT_EQ(PlatformHardwareAddressesFrom(&loopback.entry, addresses, &size), 0);
    EXPECT_EQ(size, 48u);
    EXPECT_EQ(addresses[1].address, 0x5544332211BBULL);

    EXPECT_EQ(PlatformHardwareAddresses(addresses, nullptr), -1);
    EXPECT_EQ(PlatformGetLastError(), 10);
    size = sizeof(addresses);
    const int result = PlatformHardwareAddresses(addresses, &size);
    // A computer with more than four interfaces legitimately reports 8.
    EXPECT_TRUE(result == 0 || PlatformGetLastError() == 8);
    EXPECT_EQ(size % 24, 0u);
}
