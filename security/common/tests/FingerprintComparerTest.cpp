/*
 * Exercises the comparer as its callers use it, with a strategy number in each call. Test cases
 * start from the same complete fingerprint, apply small changes to copies of it and compare the
 * verdict and the summed difference, or ask whether a marked fingerprint is malformed. Together
 * the tables pin down the weights, the threshold and the rules that make one attribute depend on
 * another, such as adapters counting only when few disks are shared. The remaining tests replace
 * the blacklist and ask for unsupported strategy numbers.
 */
#include "security/common/FingerprintComparer.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "security/common/BlacklistStorage.h"
#include "security/common/tests/Fingerprints.h"

namespace Brix::Authentication::Common
{
namespace
{

using namespace Testing;

constexpr std::int32_t kDefaultStrategy = 0;

// Leaves the fingerprint without a usable BIOS identifier, since this digest is on the built-in
// blacklists. The strategy then lets disks weigh up to double.
void BlacklistBiosIdentifiers(DeviceFingerprint& fingerprint)
{
    fingerprint.mutable_bios_data()->set_serial_number(EmptyTextDigest());
    fingerprint.mutable_bios_data()->set_uuid(EmptyTextDigest());
}

// Overwrites the serial number in place, so the number of disks stays the same. Against an
// unchanged complete fingerprint, one of two disks is still shared. The fingerprint must have at
// least one disk.
void ReplaceFirstDisk(DeviceFingerprint& fingerprint)
{
    fingerprint.mutable_hdd_data(0)->set_serial_number("disk-replacement");
}

void ClearCpusDisksAndAdapters(DeviceFingerprint& fingerprint)
{
    fingerprint.clear_cpu_data();
    fingerprint.clear_hdd_data();
    fingerprint.clear_networ_adapter_data();
}

class FingerprintComparerTest : public testing::Test
{
protected:
    // Built anew for each test, so a strategy requested in one test cannot influence another.
    CFingerprintComparer m_comparer{std::make_shared<CBlacklistStorage>()};
};

TEST_F(FingerprintComparerTest, DefaultStrategySumsTheWeightsOfTheDifferingAttributes)
{
    // A null change leaves that side complete. Where similar is false the expected difference is
    // 0, because the comparer does not report a sum that reached the threshold.
    const struct
    {
        const char* name;
        FingerprintChange changeA;
        FingerprintChange changeB;
        bool similar;
        std::int32_t difference;
    } cases[] = {
        {"identical", nullptr, nullptr, true, 0},
        {"BIOS serial number differs", nullptr,
         [](auto& f) { f.mutable_bios_data()->set_serial_number("bios-serial-B2"); }, false, 0},
        {"BIOS manufacturer differs", nullptr,
         [](auto& f) { f.mutable_bios_data()->set_manufacturer("other-maker"); }, false, 0},
        {"absent BIOS reads as an empty one", [](auto& f) { f.clear_bios_data(); },
         [](auto& f) { *f.mutable_bios_data() = DeviceFingerprint::BIOSData(); }, true, 0},
        {"BIOS UUID differs", nullptr, [](auto& f) { f.mutable_bios_data()->set_uuid("bios-uuid-B2"); }, true,
         50},
        {"device manufacturer differs", nullptr,
         [](auto& f) { f.mutable_pc_data()->set_manufacturer("other-maker"); }, true, 40},
        {"BIOS UUID and device model differ", nullptr,
         [](auto& f)
         {
             // 50 for the UUID and 40 for the device give 90, which is still below the threshold.
             f.mutable_bios_data()->set_uuid("bios-uuid-B2");
             f.mutable_pc_data()->set_model("model-8");
         },
         true, 90},
        {"BIOS UUID, device model and CPU count differ: the threshold is reached", nullptr,
         [](auto& f)
         {
             f.mutable_bios_data()->set_uuid("bios-uuid-B2");
             f.mutable_pc_data()->set_model("model-8");
             // A third CPU of the known name adds no new name, just 10 for the count: 50 + 40 + 10
             // = 100, which is no longer similar.
             AddCpu(f, "cpu-caption", "cpu-maker");
         },
         false, 0},
        {"CPU caption differs", nullptr, [](auto& f) { f.mutable_cpu_data(1)->set_caption("cpu-caption-2"); },
         true, 40},
        {"CPU manufacturer differs", nullptr,
         [](auto& f) { f.mutable_cpu_data(1)->set_manufacturer("cpu-maker-2"); }, true, 40},
        {"CPU names join caption and manufacturer without separator",
         [](auto& f)
         {
             // "ab" + "c" and "a" + "bc" both give "abc", so the two name sets are equal and the
             // difference is 0.
             f.clear_cpu_data();
             AddCpu(f, "ab", "c");
         },
         [](auto& f)
         {
             f.clear_cpu_data();
             AddCpu(f, "a", "bc");
         },
         true, 0},
        {"one CPU against two of the same name", nullptr, [](auto& f) { f.mutable_cpu_data()->RemoveLast(); },
         true, 10},
        {"no CPUs, disks or adapters on either side", ClearCpusDisksAndAdapters, ClearCpusDisksAndAdapters,
         true, 0},
        {"one disk replaced, usable BIOS identifiers", nullptr, ReplaceFirstDisk, true, 35},
        {"one disk replaced, BIOS identifiers blacklisted", BlacklistBiosIdentifiers,
         [](auto& f)
         {
             // Both sides now carry the same blacklisted identifiers, which cost nothing
             // themselves but double the disk: 2 * 35 = 70.
             BlacklistBiosIdentifiers(f);
             ReplaceFirstDisk(f);
         },
         true, 70},
        {"one disk replaced, only the BIOS serial numbers blacklisted",
         [](auto& f) { f.mutable_bios_data()->set_serial_number(EmptyTextDigest()); },
         [](auto& f)
         {
             // The UUID stays usable on both sides, and one usable identifier is enough to keep
             // the disk at its single weight of 35.
             f.mutable_bios_data()->set_serial_number(EmptyTextDigest());
             ReplaceFirstDisk(f);
         },
         true, 35},
        {"BIOS UUID usable on one side only: disks weigh up to two, and the sum reaches the threshold",
         [](auto& f) { f.mutable_bios_data()->set_serial_number(EmptyTextDigest()); },
         [](auto& f)
         {
             // This side loses its UUID while the other keeps one. The UUIDs differ, for 50, and
             // the disk counts double, for 70, so the sum of 120 is over the threshold. At single
             // weight it would be 50 + 35 = 85 and the pair would pass.
             BlacklistBiosIdentifiers(f);
             ReplaceFirstDisk(f);
         },
         false, 0},
        {"one disk added", nullptr, [](auto& f) { AddDisk(f, "disk-3"); }, true, 35},
        {"one disk replaced and one adapter changed", nullptr,
         [](auto& f)
         {
             // One shared disk is not enough to leave the adapters out: 35 for the disk + 30 for
             // the adapter = 65.
             ReplaceFirstDisk(f);
             f.mutable_networ_adapter_data(0)->set_mac_address("mac-9");
         },
         true, 65},
        {"two shared disks: adapters never count", nullptr,
         [](auto& f)
         {
             // No address matches mac-1 or mac-2, yet the result is 0 because both disks are
             // shared.
             f.clear_networ_adapter_data();
             AddAdapter(f, "mac-7");
             AddAdapter(f, "mac-8");
             AddAdapter(f, "mac-9");
         },
         true, 0},
        {"disk A twice against A once: one shared disk, so adapters count",
         [](auto& f)
         {
             // min(2, 1) = 1 shared disk. The unmatched second copy costs 35 and the changed
             // adapter 30, which gives 65. Counting two shared disks would drop the adapters from
             // the sum.
             f.clear_hdd_data();
             AddDisk(f, "disk-A");
             AddDisk(f, "disk-A");
         },
         [](auto& f)
         {
             f.clear_hdd_data();
             AddDisk(f, "disk-A");
             f.mutable_networ_adapter_data(1)->set_mac_address("mac-9");
         },
         true, 65},
        {"the same adapter twice against once", [](auto& f) { f.clear_hdd_data(); },
         [](auto& f)
         {
             f.clear_hdd_data();
             // Adapters are matched with their duplicates too: the second mac-2 finds no partner
             // and costs 30. The disks are cleared on both sides so that adapters count.
             AddAdapter(f, "mac-2");
         },
         true, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto a = Changed(CompleteFingerprint(), c.changeA);
        const auto b = Changed(CompleteFingerprint(), c.changeB);
        std::int32_t difference = -1;
        EXPECT_EQ(m_comparer.IsSimilar(a, b, difference, kDefaultStrategy), c.similar);
        EXPECT_EQ(difference, c.difference);
        // Reset so that the second comparison cannot pass on the value the first one left behind.
        difference = -1;
        EXPECT_EQ(m_comparer.IsSimilar(b, a, difference, kDefaultStrategy), c.similar)
            << "compared the other way";
        EXPECT_EQ(difference, c.difference) << "compared the other way";
    }
}

TEST_F(FingerprintComparerTest, DefaultStrategyJudgesIncompleteFingerprints)
{
    using F = DeviceFingerprint;
    const auto markBios = [](std::initializer_list<F::BIOSAttributeType> marks)
    {
        return [marks](F& f)
        {
            for (const auto mark : marks)
                f.mutable_bios_data()->add_malformed_data(mark);
        };
    };
    const auto markDevice = [](F& f) { f.mutable_pc_data()->add_malformed_data(F::PC_MODEL); };
    // Marks one CPU of two: a category counts as soon as one of its entries is marked.
    const auto markSecondCpu = [](F& f) { f.mutable_cpu_data(1)->add_malformed_data(F::CPU_CAPTION); };
    const auto markDisk = [](F& f) { f.mutable_hdd_data(1)->add_malformed_data(F::HDD_SERIAL_NUMBER); };
    const auto markAdapter = [](F& f)
    { f.mutable_networ_adapter_data(0)->add_malformed_data(F::NETWORK_ADAPTER_MAC_ADDRESS); };
    const auto all = [](std::initializer_list<FingerprintChange> changes)
    {
        // The changes are copied into a vector because an initializer list does not own its
        // elements, while the returned function is called later, in the loop over the cases.
        return [changes = std::vector<FingerprintChange>(changes)](F& f)
        {
            for (const auto& change : changes)
                change(f);
        };
    };
    // The rules the cases fix: a salt makes the marks irrelevant. A marked BIOS serial number or
    // UUID is enough alone, and so are two BIOS marks of any kind. Otherwise three of the four
    // categories device, CPU, disk and adapter must be marked, and a single BIOS manufacturer mark
    // does not count as one of them.
    const struct
    {
        const char* name;
        FingerprintChange change;
        bool malformed;
    } cases[] = {
        {"no marks", nullptr, false},
        {"salted, whatever its marks",
         all({[](F& f) { f.set_salt("salt"); }, markBios({F::BIOS_SERIAL_NUMBER, F::BIOS_UUID}), markDevice,
              markSecondCpu, markDisk, markAdapter}),
         false},
        {"BIOS manufacturer only", markBios({F::BIOS_MANUFACTURER}), false},
        {"BIOS serial number", markBios({F::BIOS_SERIAL_NUMBER}), true},
        {"BIOS UUID", markBios({F::BIOS_UUID}), true},
        {"BIOS manufacturer twice", markBios({F::BIOS_MANUFACTURER, F::BIOS_MANUFACTURER}), true},
        {"BIOS manufacturer, device and one CPU: two categories",
         all({markBios({F::BIOS_MANUFACTURER}), markDevice, markSecondCpu}), false},
        {"BIOS manufacturer, device, one CPU and one disk",
         all({markBios({F::BIOS_MANUFACTURER}), markDevice, markSecondCpu, markDisk}), true},
        {"device, CPU and adapter", all({markDevice, markSecondCpu, markAdapter}), true},
        {"device, disk and adapter", all({markDevice, markDisk, markAdapter}), true},
        {"CPU, disk and adapter", all({markSecondCpu, markDisk, markAdapter}), true},
        {"disk and adapter", all({markDisk, markAdapter}), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_comparer.IsMalformed(Changed(CompleteFingerprint(), c.change), kDefaultStrategy),
                  c.malformed);
    }
}

// A blacklist on which every value stands.
class CEverythingBlacklisted : public IBlacklistStorage
{
public:
    // Returns an empty set, so this class makes its point through the two counts alone. Code that
    // searched the set itself would find nothing blacklisted.
    const std::set<std::string>& GetBlacklist(BlacklistType) override { return m_none; }
    std::int32_t CountBlacklisted(const std::vector<std::string>& values, BlacklistType) override
    {
        return static_cast<std::int32_t>(values.size());
    }
    // Keeps the two counts consistent: all values blacklisted, none left over.
    std::int32_t CountNotBlacklisted(const std::vector<std::string>&, BlacklistType) override { return 0; }

private:
    std::set<std::string> m_none;
};

TEST(FingerprintComparerBlacklistTest, TheDefaultStrategyAsksTheComparersBlacklist)
{
    CFingerprintComparer comparer(std::make_shared<CEverythingBlacklisted>());
    const auto a = CompleteFingerprint();
    // The same pair gives 35 with the ordinary blacklist. The 70 expected here therefore shows
    // that the strategy uses the storage handed to the comparer.
    const auto b = Changed(CompleteFingerprint(), ReplaceFirstDisk);
    std::int32_t difference = -1;
    EXPECT_TRUE(comparer.IsSimilar(a, b, difference, kDefaultStrategy));
    EXPECT_EQ(difference, 70) << "with no usable BIOS identifier a replaced disk weighs double";
}

TEST_F(FingerprintComparerTest, StrategyNumbersOtherThanZeroAreNotSupported)
{
    const auto fingerprint = CompleteFingerprint();
    for (const std::int32_t strategy : {1, 2, -1})
    {
        SCOPED_TRACE(strategy);
        std::int32_t difference = 0;
        // The second round checks that a refused number is refused again, and that the first
        // failure left nothing behind that would satisfy the next request.
        for (int round = 0; round < 2; ++round)
        {
            try
            {
                m_comparer.IsSimilar(fingerprint, fingerprint, difference, strategy);
                // Records the failure without throwing, so the catch below cannot swallow it.
                ADD_FAILURE() << "IsSimilar did not throw";
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "comparing strategy not supported");
            }
            EXPECT_THROW(m_comparer.IsMalformed(fingerprint, strategy), std::runtime_error);
        }
    }
    // After the refused numbers the same comparer must still serve the default strategy.
    std::int32_t difference = -1;
    EXPECT_TRUE(m_comparer.IsSimilar(fingerprint, fingerprint, difference, kDefaultStrategy));
    EXPECT_EQ(difference, 0);
}

}  // namespace
}  // namespace Brix::Authentication::Common
