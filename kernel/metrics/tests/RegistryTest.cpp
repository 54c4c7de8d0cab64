/*
 * Checks how a registry hands out metric families and their labelled children, which requests it
 * refuses, and what a collection returns. A test builds its own registry, adds families and then
 * children to them, and compares references, exception messages or the collected copy. The last
 * two tests drive a counter and a histogram directly, without a registry. The expected messages
 * are compared as whole texts, so rewording one in the registry breaks these tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <typeinfo>

#include "kernel/metrics/Registry.h"

using prometheus::Family;
using prometheus::MetricKind;
using prometheus::Registry;
using testing::ThrowsMessage;

TEST(RegistryTest, SameNameKindAndLabelsGiveTheSameFamilyAndChildren)
{
    Registry registry;
    auto& first = registry.AddCounterFamily("requests", "help", {{"zone", "a"}});
    // A different help text alone is no conflict: the existing family comes back.
    auto& second = registry.AddCounterFamily("requests", "other help", {{"zone", "a"}});
    EXPECT_EQ(&first, &second);
    auto& child = first.Add({{"b", "2"}, {"a", "1"}});
    // The same labels in another order must find the same child, so label order is not part of a
    // child's identity.
    EXPECT_EQ(&child, &second.Add({{"a", "1"}, {"b", "2"}}));
    EXPECT_NE(&child, &first.Add({}));
}

TEST(RegistryTest, ConflictingFamiliesAreRefused)
{
    Registry merge;
    merge.AddCounterFamily("x", "", {{"a", "1"}});
    // This request differs from the existing family in both kind and labels; the expected message
    // shows that the kind is judged first.
    EXPECT_THAT([&] { merge.AddGaugeFamily("x", "", {}); },
                ThrowsMessage<std::invalid_argument>("Family name already exists with different type"));
    EXPECT_THAT(
        [&] {
            merge.AddCounterFamily("x", "", {{"a", "2"}});
        },
        ThrowsMessage<std::invalid_argument>("Family name already exists with different labels"));
    // Name, kind and labels all match here and only the value type differs, which surfaces as a
    // failed cast rather than as an invalid argument.
    EXPECT_THROW(merge.AddCounterFamily<unsigned long>("x", "", {{"a", "1"}}), std::bad_cast);

    Registry strict(Registry::InsertBehavior::Throw);
    strict.AddGaugeFamily("x", "", {});
    // Under Throw even an exact repeat is refused, where the default behaviour would return the
    // existing family.
    EXPECT_THAT([&] { strict.AddGaugeFamily("x", "", {}); },
                ThrowsMessage<std::invalid_argument>("Family name already exists"));
    // The one family that was added has no children, so it is left out of the collection.
    EXPECT_EQ(strict.Collect().size(), 0u);
}

TEST(RegistryTest, NamesAreChecked)
{
    const struct
    {
        std::string name;
        // A colon and a single leading underscore are accepted; an empty name, a leading digit,
        // two leading underscores and a dash are not.
        bool valid;
    } metricNames[] = {{"ab:c_d", true}, {"_x9", true},  {"", false},
                       {"9x", false},    {"__x", false}, {"a-b", false}};
    for (const auto& c : metricNames)
    {
        SCOPED_TRACE(c.name);
        Registry registry;
        if (c.valid)
            EXPECT_NO_THROW(registry.AddGaugeFamily(c.name, "", {}));
        else
            EXPECT_THAT([&] { registry.AddGaugeFamily(c.name, "", {}); },
                        ThrowsMessage<std::invalid_argument>("Invalid metric name"));
    }
    Registry registry;
    EXPECT_THAT(
        [&] {
            // The colon that a metric name may contain is refused in a label name, here for a
            // constant label and below for a child's label.
            registry.AddGaugeFamily("g", "", {{"a:b", "1"}});
        },
        ThrowsMessage<std::invalid_argument>("Invalid label name"));
    auto& family = registry.AddGaugeFamily("h", "", {{"region", "eu"}});
    for (const char* label : {"", "1a", "__a", "a-b", "a:b"})
    {
        SCOPED_TRACE(label);
        EXPECT_THAT(
            [&] {
                family.Add({{label, "v"}});
            },
            ThrowsMessage<std::invalid_argument>("Invalid label name"));
    }
    EXPECT_THAT(
        [&] {
            // The clash is one of names alone: "us" differs from the constant "eu", yet the label
            // is still refused.
            family.Add({{"region", "us"}});
        },
        ThrowsMessage<std::invalid_argument>("Label name already present in constant labels"));
}

TEST(RegistryTest, TheEmptyLabelSetHashesToZero)
{
    EXPECT_EQ(Family::HashLabels({}), 0u);
    EXPECT_NE(Family::HashLabels({{"a", "1"}}), Family::HashLabels({{"a", "2"}}));
}

TEST(RegistryTest, CollectionKeepsTheOrderOfAdditionAndSkipsFamiliesWithoutChildren)
{
    Registry registry;
    // "second" is added before "first", so a collection sorted by name would fail the checks
    // below.
    registry.AddGaugeFamily<double>("second", "", {}).Add({}).Set(0.5);
    registry.AddCounterFamily("empty", "", {});
    // The constant label "c" must come before the child's "a", which shows that the collected
    // labels are not sorted by name either.
    registry.AddCounterFamily<unsigned long>("first", "", {{"c", "k"}}).Add({{"a", "v"}}).Increment(7);
    const auto families = registry.Collect();
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families[0].name, "second");
    EXPECT_EQ(families[0].kind, MetricKind::Gauge);
    EXPECT_EQ(families[0].metrics.at(0).gaugeValue, 0.5);
    EXPECT_EQ(families[1].name, "first");
    ASSERT_EQ(families[1].metrics.at(0).labels.size(), 2u);
    EXPECT_EQ(families[1].metrics[0].labels[0].name, "c");
    EXPECT_EQ(families[1].metrics[0].labels[1].name, "a");
    EXPECT_EQ(families[1].metrics[0].counterValue, 7.0);
}

TEST(RegistryTest, ThirtyTwoBitCounterWraps)
{
    prometheus::Counter<unsigned int> counter;
    // Starts at 4294967295, the largest 32-bit value, so adding 1 comes round to 0.
    counter.Increment(std::numeric_limits<unsigned int>::max());
    counter.Increment(1);
    EXPECT_EQ(counter.Value(), 0u);
}

TEST(RegistryTest, HistogramCountsEachObservationInTheFirstBucketThatHoldsIt)
{
    // Six bounds give seven buckets, the last one reaching to infinity. Bounds are inclusive: 250
    // lands in the first bucket, 251 in the one up to 500 and 10001 in the last.
    prometheus::Histogram<unsigned int> histogram({250, 500, 1000, 2000, 5000, 10000});
    for (unsigned int value : {250u, 251u, 10001u})
        histogram.Observe(value);
    const auto collected = histogram.Collect();
    ASSERT_EQ(collected.buckets.size(), 7u);
    // Each entry includes the buckets before it: 1 for 250, then 2 from 251 onwards, and 3 once
    // 10001 is reached.
    const std::uint64_t cumulative[] = {1, 2, 2, 2, 2, 2, 3};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(collected.buckets[i].cumulativeCount, cumulative[i]) << i;
    EXPECT_EQ(collected.buckets.back().upperBound, std::numeric_limits<double>::infinity());
    EXPECT_EQ(collected.histogramSampleSum, 10502.0);

    // Without bounds the infinite bucket alone remains and takes every value.
    prometheus::Histogram<unsigned int> unbounded({});
    unbounded.Observe(5);
    ASSERT_EQ(unbounded.Collect().buckets.size(), 1u);
    EXPECT_EQ(unbounded.Collect().buckets[0].cumulativeCount, 1u);
}
