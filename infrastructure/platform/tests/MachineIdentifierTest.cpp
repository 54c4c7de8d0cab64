/*
 * Checks how a machine identifier is derived from network addresses and which interface supplies
 * it. A fake lister serves a global interface list, Identifier() loads that list and runs the
 * selection, and ForAddress() computes the expected text directly from one address. The tests thus
 * compare which address was chosen, while two fixed texts pin the derivation itself. The last test
 * uses the real interfaces and can check only the form.
 */
#include "infrastructure/platform/MachineIdentifier.h"

#include "infrastructure/platform/HardwareAddresses.h"
#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Threads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The injected interface list, served with PlatformHardwareAddresses' contract.
std::vector<PlatformHardwareAddress> g_interfaces;
// Counts calls to the fake lister; the failure test resets it and uses it to detect unwanted
// retries.
int g_calls = 0;
bool g_fail = false;

// On entry *size is the capacity in bytes, on return the bytes needed for the full list. It fills
// what fits even when it then reports a too-small array.
int FakeAddresses(PlatformHardwareAddress* addresses, size_t* size)
{
    ++g_calls;
    if (g_fail)
    {
        PlatformSetLayerError(PLATFORM_E_IO);
        return -1;
    }
    const size_t capacity = *size / sizeof(PlatformHardwareAddress);
    for (size_t i = 0; i < g_interfaces.size() && i < capacity; ++i)
        addresses[i] = g_interfaces[i];
    *size = g_interfaces.size() * sizeof(PlatformHardwareAddress);
    // The needed size is already stored at this point, so the caller can enlarge its array and ask
    // again.
    if (g_interfaces.size() > capacity)
    {
        PlatformSetLayerError(PLATFORM_E_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

// "00-11-22-33-44-55" as the 64-bit number of the list (first byte lowest).
uint64_t Mac(const char* text)
{
    uint64_t address = 0;
    unsigned byte = 0;
    // Each step reads two hex digits and moves three characters, past the dash. "00-11-..." puts
    // 0x00 in bits 0 to 7 and 0x11 in bits 8 to 15.
    for (int i = 0; i < 6; ++i, text += 3)
    {
        std::sscanf(text, "%2x", &byte);
        address |= static_cast<uint64_t>(byte) << (8 * i);
    }
    return address;
}

// The defaults describe an ordinary interface of kind 1 with a 6-byte address, so a case spells
// out only what it varies.
PlatformHardwareAddress Entry(const char* mac, uint32_t kind = 1, uint32_t weight = 0, uint64_t length = 6)
{
    return PlatformHardwareAddress{Mac(mac), length, kind, weight};
}

// Replaces the global list and clears the failure flag, so a test that needs a failing list must
// call MachineIdentifierTextFrom directly.
std::string Identifier(const std::vector<PlatformHardwareAddress>& interfaces, int useWeights = 0,
                       const char* preferred = nullptr, size_t size = 128)
{
    g_interfaces = interfaces;
    g_fail = false;
    // Filled with 'x' so that the terminating zero has to come from the call under test.
    std::vector<char> buffer(size, 'x');
    EXPECT_EQ(MachineIdentifierTextFrom(FakeAddresses, buffer.data(), size, useWeights, preferred, nullptr),
              0);
    return buffer.data();
}

std::string ForAddress(uint64_t address)
{
    char text[64];
    MachineIdentifierForAddress(text, sizeof text, address);
    return text;
}

const std::string kId001122 = "0100795C-11E7-F800-5289-C4166F8FDAD4";

TEST(MachineIdentifier, IdentifierOfOneAddress)
{
    EXPECT_EQ(ForAddress(Mac("00-11-22-33-44-55")), kId001122);
    // Address 0 has an identifier of its own, which is not the nil text.
    EXPECT_EQ(ForAddress(0), "0100362B-3FAC-8E00-956A-4952A3D4F474");
}

TEST(MachineIdentifier, ChoosesAmongInterfaces)
{
    const std::string physicalHigh = ForAddress(Mac("00-AA-BB-CC-DD-EE"));
    struct Case
    {
        const char* what;
        std::vector<PlatformHardwareAddress> interfaces;
        std::string expected;
    };
    // Kind outranks size: the kind 1 address ending in 01 beats the kind 7 one ending in 09. The
    // short address, 0x1100, ranks level with the virtual adapter and loses to its larger number,
    // 0x010000565000. An empty list gives nil, but a list holding only an excluded address gives
    // the identifier of address 0.
    const Case cases[] = {
        {"one Ethernet interface", {Entry("00-11-22-33-44-55")}, kId001122},
        {"no interface", {}, MACHINE_IDENTIFIER_NIL},
        {"virtual machine adapter loses although larger",
         {Entry("00-50-56-FF-FF-FF"), Entry("00-11-22-33-44-55"), Entry("00-0C-29-FF-FF-FF")},
         kId001122},
        {"only virtual adapters still give an identifier",
         {Entry("00-50-56-01-02-03")},
         ForAddress(Mac("00-50-56-01-02-03"))},
        {"largest physical address wins, list order does not matter",
         {Entry("00-AA-BB-CC-DD-EE"), Entry("00-11-22-33-44-55")},
         physicalHigh},
        {"same, reversed", {Entry("00-11-22-33-44-55"), Entry("00-AA-BB-CC-DD-EE")}, physicalHigh},
        {"the number reads the first byte lowest",
         {Entry("01-00-00-00-00-00"), Entry("00-00-00-00-00-02")},
         ForAddress(Mac("00-00-00-00-00-02"))},
        {"excluded broadcast address gives address 0", {Entry("FF-FF-FF-FF-FF-FF")}, ForAddress(0)},
        {"excluded address skipped", {Entry("FF-FF-FF-FF-FF-FF"), Entry("00-11-22-33-44-55")}, kId001122},
        {"short address ranks like a virtual one",
         {Entry("00-11-00-00-00-00", 1, 0, 2), Entry("00-50-56-00-00-01")},
         ForAddress(Mac("00-50-56-00-00-01"))},
        {"kind 1 over kind 7 over others",
         {Entry("00-00-00-00-00-09", 7), Entry("00-00-00-00-00-01", 1), Entry("00-00-00-00-00-0F", 3)},
         ForAddress(Mac("00-00-00-00-00-01"))},
        {"more interfaces than the first array holds",
         {Entry("00-00-00-00-00-01"), Entry("00-00-00-00-00-02"), Entry("00-00-00-00-00-03"),
          Entry("00-00-00-00-00-04"), Entry("00-00-00-00-00-05"), Entry("00-AA-BB-CC-DD-EE")},
         physicalHigh},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Identifier(c.interfaces), c.expected) << c.what;
}

TEST(MachineIdentifier, WeightsCountOnlyWhenAsked)
{
    // The first entry has the larger address, the second the larger weight. With weights off the
    // address decides; with weights on, weight 3 beats 0.
    const std::vector<PlatformHardwareAddress> interfaces = {Entry("00-AA-BB-CC-DD-EE", 7, 0),
                                                             Entry("00-11-22-33-44-55", 7, 3)};
    EXPECT_EQ(Identifier(interfaces, 0), ForAddress(Mac("00-AA-BB-CC-DD-EE")));
    EXPECT_EQ(Identifier(interfaces, 1), kId001122);
}

TEST(MachineIdentifier, PreferredIdentifierIsChosenAmongTheBest)
{
    const std::vector<PlatformHardwareAddress> interfaces = {
        Entry("00-11-22-33-44-55"), Entry("00-AA-BB-CC-DD-EE"), Entry("00-50-56-01-02-03")};
    // The preferred identifier wins over the larger 00-AA address because both belong to equally
    // good interfaces.
    EXPECT_EQ(Identifier(interfaces, 0, kId001122.c_str()), kId001122);
    // A virtual adapter is not among the best, so its identifier is not chosen.
    const std::string virtualId = ForAddress(Mac("00-50-56-01-02-03"));
    EXPECT_EQ(Identifier(interfaces, 0, virtualId.c_str()), ForAddress(Mac("00-AA-BB-CC-DD-EE")));
}

TEST(MachineIdentifier, CutsToTheBuffer)
{
    // A 20-byte buffer holds 19 characters and the terminating zero.
    EXPECT_EQ(Identifier({Entry("00-11-22-33-44-55")}, 0, nullptr, 20), kId001122.substr(0, 19));
    EXPECT_EQ(Identifier({}, 0, nullptr, 9), "00000000");
}

TEST(MachineIdentifier, FailingListGivesNilAndAddressesAreReported)
{
    g_fail = true;
    g_calls = 0;
    char buffer[128];
    MachineIdentifierTextFrom(FakeAddresses, buffer, sizeof buffer, 0, nullptr, nullptr);
    EXPECT_STREQ(buffer, MACHINE_IDENTIFIER_NIL);
    EXPECT_EQ(g_calls, 1) << "only a too-small array is retried";

    g_fail = false;
    g_interfaces = {Entry("00-50-56-01-02-03"), Entry("00-11-22-33-44-55")};
    // The 42 stands for earlier content: addresses are appended behind it in list order, virtual
    // adapters included, whichever one is chosen.
    std::vector<uint64_t> addresses = {42};
    MachineIdentifierTextFrom(FakeAddresses, buffer, sizeof buffer, 0, nullptr, &addresses);
    EXPECT_EQ(addresses, (std::vector<uint64_t>{42, Mac("00-50-56-01-02-03"), Mac("00-11-22-33-44-55")}));
}

TEST(MachineIdentifier, ThisComputerGivesAWellFormedIdentifier)
{
    char buffer[128];
    ASSERT_EQ(MachineIdentifierText(buffer, sizeof buffer, 0, nullptr, nullptr), 0);
    const std::string text = buffer;
    ASSERT_EQ(text.size(), 36u);
    // A computer without usable interfaces may give nil, so both forms are accepted.
    EXPECT_TRUE(text == MACHINE_IDENTIFIER_NIL || text.substr(0, 4) == "0100") << text;
    for (size_t dash : {8u, 13u, 18u, 23u})
        EXPECT_EQ(text[dash], '-');
}
}  // namespace
