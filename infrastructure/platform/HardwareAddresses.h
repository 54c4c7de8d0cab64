#pragma once
// The Ethernet hardware addresses of the computer's interfaces.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /// One Ethernet address as written by PlatformHardwareAddresses (24 bytes).
    typedef struct PlatformHardwareAddress
    {
        uint64_t address;  ///< first byte in the least significant position
        uint64_t length;   ///< 6
        uint32_t kind;     ///< 1
        uint32_t reserved;
    } PlatformHardwareAddress;

    /// Fills the array (capacity *size / 24) with the Ethernet addresses of the
    /// computer's interfaces; *size receives the bytes needed. -1 with layer
    /// error 8 when the array is too small.
    int PlatformHardwareAddresses(PlatformHardwareAddress* addresses, size_t* size);

    struct ifaddrs;
    /// The same over a given interface list (getifaddrs form).
    int PlatformHardwareAddressesFrom(const struct ifaddrs* list, PlatformHardwareAddress* addresses,
                                      size_t* size);

#ifdef __cplusplus
}
#endif
