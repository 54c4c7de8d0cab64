/*
 * Hashes one chosen network address with MD5 and writes part of the digest as text. The interface
 * list is read, each entry is ranked by Priority, and among the entries of the highest rank either
 * the one that gives the caller's preferred text or the largest address is used. An empty list or
 * a failed allocation gives the nil text instead. The interface source is a parameter, so the same
 * selection runs over the platform's list or over one from the caller.
 */
#include "infrastructure/platform/MachineIdentifier.h"

#include "infrastructure/platform/HardwareAddresses.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Strings.h"
#include "infrastructure/platform/Threads.h"

#include <Poco/MD5Engine.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

namespace
{
constexpr uint64_t kExcludedAddresses[] = {0xEEEEEEEEEEEEull, 0xFFFFFFFFFFFFull};
// 32 hex digits and four hyphens, plus the terminator.
constexpr size_t kIdentifierSize = 37;

void FormatIdentifier(char (&text)[kIdentifierSize], uint64_t address)
{
    unsigned char bytes[8];
    // Shifting puts the lowest byte first on every host, so the hash does not depend on byte
    // order: 0x0000665544332211 becomes 11 22 33 44 55 66 00 00.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(address >> (8 * i));
    Poco::MD5Engine md5;
    md5.update(bytes, sizeof bytes);
    const Poco::DigestEngine::Digest& d = md5.digest();
    // The leading 0100 is fixed; digest bytes 0 and 1 are not used.
    snprintf(text, sizeof text, "%04X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", 256u,
             d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
}

bool IsExcluded(uint64_t address)
{
    for (uint64_t excluded : kExcludedAddresses)
        if (address == excluded)
            return true;
    return false;
}

unsigned Priority(const PlatformHardwareAddress& entry, bool useWeights)
{
    // The first three address bytes sit in the low 24 bits, so the virtual adapters are those
    // whose low bits are 0x565000 or 0x290C00; they rank 1 whatever their kind.
    const unsigned b0 = entry.address & 0xFF, b1 = (entry.address >> 8) & 0xFF,
                   b2 = (entry.address >> 16) & 0xFF;
    const bool virtualMachine = b0 == 0x00 && ((b1 == 0x50 && b2 == 0x56) || (b1 == 0x0C && b2 == 0x29));
    unsigned priority;
    if (entry.length <= 2 || virtualMachine)
        priority = 1;
    else if (entry.kind == 1)
        priority = 6;
    else if (entry.kind == 7)
        priority = 4;
    else
        priority = 2;
    // The entry's last 32-bit field carries its weight.
    return useWeights ? priority + entry.reserved : priority;
}

void WriteNil(char* buffer, size_t size)
{
    SafeStrCopy(buffer, size, MACHINE_IDENTIFIER_NIL);
}

// The interface list, grown once when the first array is too small.
std::vector<PlatformHardwareAddress> ReadAddresses(MachineAddressSource source)
{
    std::vector<PlatformHardwareAddress> entries(96 / sizeof(PlatformHardwareAddress));
    size_t size = entries.size() * sizeof(PlatformHardwareAddress);
    if (source(entries.data(), &size) != 0)
    {
        if (PlatformGetLastError() != PLATFORM_E_BUFFER_TOO_SMALL)
            return {};
        // The size reported by the failed call is rounded up to whole entries: with 24-byte
        // entries, 150 bytes make 7. If the second call fails too, the list counts as empty.
        entries.resize((size + sizeof(PlatformHardwareAddress) - 1) / sizeof(PlatformHardwareAddress));
        size = entries.size() * sizeof(PlatformHardwareAddress);
        if (source(entries.data(), &size) != 0)
            return {};
    }
    // After success, size holds the bytes filled, so the unused tail is dropped.
    entries.resize(size / sizeof(PlatformHardwareAddress));
    return entries;
}
}  // namespace

int MachineIdentifierForAddress(char* buffer, size_t size, uint64_t address)
{
    char text[kIdentifierSize];
    FormatIdentifier(text, address);
    SafeStrCopy(buffer, size, text);
    return 0;
}

int MachineIdentifierTextFrom(MachineAddressSource source, char* buffer, size_t size, int useWeights,
                              const char* preferred, std::vector<uint64_t>* addressList)
{
    try
    {
        const std::vector<PlatformHardwareAddress> entries = ReadAddresses(source);
        if (entries.empty())
        {
            WriteNil(buffer, size);
            return 0;
        }
        // Addresses are appended without clearing the caller's list, and excluded ones are
        // included.
        if (addressList)
            for (const PlatformHardwareAddress& entry : entries)
                addressList->push_back(entry.address);

        unsigned best = 0;
        for (const PlatformHardwareAddress& entry : entries)
            best = std::max(best, Priority(entry, useWeights != 0));

        char text[kIdentifierSize];
        uint64_t largest = 0;
        for (const PlatformHardwareAddress& entry : entries)
        {
            if (Priority(entry, useWeights != 0) != best || IsExcluded(entry.address))
                continue;
            // Lets a caller keep an earlier identifier while several interfaces tie. The
            // comparison is exact, so hex letters must be upper case.
            if (preferred)
            {
                FormatIdentifier(text, entry.address);
                if (strcmp(text, preferred) == 0)
                {
                    SafeStrCopy(buffer, size, text);
                    return 0;
                }
            }
            // Taking the largest makes the result independent of the order in which the interfaces
            // are listed.
            largest = std::max(largest, entry.address);
        }
        // Every best address excluded: the identifier of address 0.
        FormatIdentifier(text, largest);
        SafeStrCopy(buffer, size, text);
    }
    catch (const std::bad_alloc&)
    {
        // The return value stays 0 here too; only the error record and the nil text show the
        // failure.
        PlatformSetLayerError(PLATFORM_E_OUT_OF_MEMORY);
        WriteNil(buffer, size);
    }
    return 0;
}

int MachineIdentifierText(char* buffer, size_t size, int useWeights, const char* preferred,
                          std::vector<uint64_t>* addressList)
{
    return MachineIdentifierTextFrom(PlatformHardwareAddresses, buffer, size, useWeights, preferred,
                                     addressList);
}
