/*
 * Checks the default comparing strategy directly, below the comparer that normally calls it. Two
 * table tests feed small fingerprints to its counting methods and fix how duplicates are treated:
 * disks count as multisets, CPU names as sets. The last test derives a strategy that logs the
 * distances it is asked for and can swap the weights, which shows that IsSimilar goes through the
 * virtual methods and stops adding early. That test changes one strategy object step by step, so
 * its blocks depend on their order.
 */
#include "security/common/DefaultFingerprintComparingStrategy.h"

#include <memory>
#include <stdexcept>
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

// The fingerprint holds nothing but disks. AddDisk appends, so a serial number listed twice stays
// in twice, which the multiset cases need.
DeviceFingerprint WithDisks(std::initializer_list<const char*> serialNumbers)
{
    DeviceFingerprint fingerprint;
    for (const auto* serialNumber : serialNumbers)
        AddDisk(fingerprint, serialNumber);
    return fingerprint;
}

DeviceFingerprint WithCpus(std::initializer_list<std::pair<const char*, const char*>> cpus)
{
    DeviceFingerprint fingerprint;
    for (const auto& [caption, manufacturer] : cpus)
        AddCpu(fingerprint, caption, manufacturer);
    return fingerprint;
}

TEST(DefaultFingerprintComparingStrategyTest, CountsDisksAsMultisets)
{
    const CDefaultFingerprintComparingStrategy strategy(std::make_shared<CBlacklistStorage>());
    // Each serial number contributes the smaller of its two counts. For A, A, B against A, A, B, B
    // that is min(2, 2) + min(1, 2) = 3.
    const struct
    {
        DeviceFingerprint a;
        DeviceFingerprint b;
        std::int32_t intersection;
    } cases[] = {
        {WithDisks({}), WithDisks({}), 0},
        {WithDisks({"A"}), WithDisks({}), 0},
        {WithDisks({"A", "A"}), WithDisks({"A"}), 1},
        {WithDisks({"A", "A", "B"}), WithDisks({"A", "A", "B", "B"}), 3},
        {WithDisks({"A", "B"}), WithDisks({"C", "D"}), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.a.ShortDebugString() + " / " + c.b.ShortDebugString());
        EXPECT_EQ(strategy.GetHddIntersectionCount(c.a, c.b), c.intersection);
        // The count must not depend on which fingerprint comes first.
        EXPECT_EQ(strategy.GetHddIntersectionCount(c.b, c.a), c.intersection);
    }
}

TEST(DefaultFingerprintComparingStrategyTest, CountsCpuNamesAsSetsAndCpuEntriesApart)
{
    const CDefaultFingerprintComparingStrategy strategy(std::make_shared<CBlacklistStorage>());
    // differentNames counts the names found on one side only, so X against Y gives 2, one for each
    // side. countDifference looks at the entries: one X against three gives 3 - 1 = 2, although
    // the name sets are equal.
    const struct
    {
        DeviceFingerprint a;
        DeviceFingerprint b;
        std::int32_t differentNames;
        std::int32_t countDifference;
    } cases[] = {
        {WithCpus({}), WithCpus({}), 0, 0},
        {WithCpus({{"X", "m"}}), WithCpus({{"X", "m"}, {"X", "m"}, {"X", "m"}}), 0, 2},
        {WithCpus({{"X", "m"}}), WithCpus({{"Y", "m"}}), 2, 0},
        {WithCpus({{"X", "m"}, {"Y", "m"}}), WithCpus({{"X", "m"}}), 1, 1},
        {WithCpus({{"X", "m"}}), WithCpus({}), 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.a.ShortDebugString() + " / " + c.b.ShortDebugString());
        EXPECT_EQ(strategy.GetDifferentCpuManufacturerOrNameCount(c.a, c.b), c.differentNames);
        EXPECT_EQ(strategy.GetCpuCountDifference(c.a, c.b), c.countDifference);
        EXPECT_EQ(strategy.GetCpuCountDifference(c.b, c.a), c.countDifference);
    }
}

// A strategy that records which distances the sum asks for and may change
// the weights and the BIOS distance.
class CRecordingStrategy : public CDefaultFingerprintComparingStrategy
{
public:
    using CDefaultFingerprintComparingStrategy::CDefaultFingerprintComparingStrategy;

    std::int32_t GetBiosDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const override
    {
        // Logged before the result is chosen, so the call shows up even when ignoreBios turns the
        // distance into 0.
        asked.push_back("bios");
        return ignoreBios ? 0 : CDefaultFingerprintComparingStrategy::GetBiosDistance(a, b);
    }
    std::int32_t GetMacAddressDistance(const DeviceFingerprint& a, const DeviceFingerprint& b) const override
    {
        asked.push_back("mac");
        return CDefaultFingerprintComparingStrategy::GetMacAddressDistance(a, b);
    }
    const AttributeWeights& GetAttributeWeights() const override
    {
        // A null pointer means the built-in weights.
        return weights ? *weights : CDefaultFingerprintComparingStrategy::GetAttributeWeights();
    }

    bool ignoreBios = false;
    // Not owned: the table must outlive the comparisons made with it.
    const AttributeWeights* weights = nullptr;
    // Mutable because the overrides that append to it are const.
    mutable std::vector<std::string> asked;
};

TEST(DefaultFingerprintComparingStrategyTest, SumsThroughTheOverridableDistancesAndStopsAtTheThreshold)
{
    CRecordingStrategy strategy(std::make_shared<CBlacklistStorage>());
    // Without disks the adapters count.
    auto a = CompleteFingerprint();
    a.clear_hdd_data();
    auto b = a;
    b.mutable_bios_data()->set_manufacturer("other-maker");
    b.mutable_networ_adapter_data(0)->set_mac_address("mac-9");

    // Starts at a value no comparison yields, so the expected 0 proves that IsSimilar wrote the
    // result. A pair that is not similar reports 0, not the partial sum.
    std::int32_t difference = -1;
    EXPECT_FALSE(strategy.IsSimilar(a, b, difference));
    EXPECT_EQ(difference, 0);
    EXPECT_EQ(strategy.asked, (std::vector<std::string>{"bios"})) << "the sum stops at the threshold";

    // Without the clear, the "bios" entry of the first comparison would still lead the list. With
    // the BIOS distance forced to 0, the one changed adapter remains and costs 30.
    strategy.asked.clear();
    strategy.ignoreBios = true;
    EXPECT_TRUE(strategy.IsSimilar(a, b, difference));
    EXPECT_EQ(difference, 30);
    EXPECT_EQ(strategy.asked, (std::vector<std::string>{"bios", "mac"}));

    const IFingerprintComparingStrategy::AttributeWeights heavierAdapters{{0, 100}, {1, 50}, {2, 40}, {3, 40},
                                                                          {4, 10},  {5, 35}, {6, 60}};
    // The BIOS distance is still ignored, so the sum is the adapter weight alone: entry 6, now 60.
    strategy.weights = &heavierAdapters;
    EXPECT_TRUE(strategy.IsSimilar(a, b, difference));
    EXPECT_EQ(difference, 60) << "the distances read the overridden weights";

    const IFingerprintComparingStrategy::AttributeWeights withoutAdapters{{0, 100}, {1, 50}, {2, 40},
                                                                          {3, 40},  {4, 10}, {5, 35}};
    // This table differs from the one before just in lacking entry 6. A missing weight must raise
    // an error rather than count as 0.
    strategy.weights = &withoutAdapters;
    EXPECT_THROW(strategy.IsSimilar(a, b, difference), std::out_of_range);
}

}  // namespace
}  // namespace Brix::Authentication::Common
