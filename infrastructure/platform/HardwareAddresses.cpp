/*
 * Collects the distinct Ethernet addresses of an interface list into a caller's array.
 * PlatformHardwareAddresses obtains the system's list, has PlatformHardwareAddressesFrom filter
 * and pack it, and frees it whatever the result. *size carries the array's bytes in and the needed
 * bytes out, so a caller can retry with a larger array.
 */
#include "infrastructure/platform/HardwareAddresses.h"

#include "infrastructure/platform/LastError.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <string>
#include <utility>
#include <vector>

extern "C"
{
    int PlatformHardwareAddressesFrom(const struct ifaddrs* list, PlatformHardwareAddress* addresses,
                                      size_t* size)
    {
        if (!size)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
        const size_t capacity = *size / sizeof(PlatformHardwareAddress);
        std::vector<std::pair<std::string, uint64_t>> seen;
        size_t counted = 0;
        bool full = false;
        for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next)
        {
            // An interface without an address has a null ifa_addr; link-layer addresses come in
            // AF_PACKET entries.
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
                continue;
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6)
                continue;
            uint64_t value = 0;
            // Starting at the last byte leaves the first one lowest: 02:00:00:00:00:01 becomes
            // 0x010000000002.
            for (int i = 5; i >= 0; --i)
                value = (value << 8) | link->sll_addr[i];
            // Name and address together form the key, so two interfaces sharing an address are
            // both kept.
            std::pair<std::string, uint64_t> key{entry->ifa_name ? entry->ifa_name : "", value};
            bool duplicate = false;
            for (const auto& known : seen)
                duplicate = duplicate || known == key;
            if (duplicate)
                continue;
            seen.push_back(key);
            // Counting goes on when the array is full or null: with 48 bytes and three addresses,
            // two slots are filled, *size becomes 72 and the call returns -1.
            if (counted < capacity && addresses)
                addresses[counted] = PlatformHardwareAddress{value, 6, 1, 0};
            else
                full = true;
            ++counted;
        }
        *size = counted * sizeof(PlatformHardwareAddress);
        if (full)
        {
            PlatformSetLayerError(PLATFORM_E_BUFFER_TOO_SMALL);
            return -1;
        }
        return 0;
    }

    int PlatformHardwareAddresses(PlatformHardwareAddress* addresses, size_t* size)
    {
        if (!size)
        {
            PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
            return -1;
        }
        struct ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        const int result = PlatformHardwareAddressesFrom(list, addresses, size);
        freeifaddrs(list);
        return result;
    }
}  // extern "C"
