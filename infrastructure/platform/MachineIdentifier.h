#pragma once
// A stable identifier of the computer, made from the hardware address of one
// of its network interfaces and written as GUID-shaped text
// ("0100XXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"). Physical adapters win over the
// adapters of virtual machines; without a usable interface the result is the
// nil identifier "00000000-0000-0000-0000-000000000000". Never fails.

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct PlatformHardwareAddress;

/// The nil identifier written when no interface can be used.
#define MACHINE_IDENTIFIER_NIL "00000000-0000-0000-0000-000000000000"

/// Where the interface list comes from: PlatformHardwareAddresses' contract
/// (fill *size / 24 entries, -1 with layer error 8 and the needed size when
/// the array is too small).
typedef int (*MachineAddressSource)(PlatformHardwareAddress* addresses, size_t* size);

/// Writes the identifier (cut to `size` and terminated). With `useWeights`
/// an interface's weight adds to its priority; a `preferred` identifier is
/// chosen when one of the best interfaces gives it; `addressList`, when
/// given, receives the address of every interface. Always returns 0.
int MachineIdentifierText(char* buffer, size_t size, int useWeights, const char* preferred,
                          std::vector<uint64_t>* addressList);

/// The same over another interface list (for callers and tests that have one).
int MachineIdentifierTextFrom(MachineAddressSource source, char* buffer, size_t size, int useWeights,
                              const char* preferred, std::vector<uint64_t>* addressList);

/// Writes the identifier of one address (first address byte least significant).
int MachineIdentifierForAddress(char* buffer, size_t size, uint64_t address);
