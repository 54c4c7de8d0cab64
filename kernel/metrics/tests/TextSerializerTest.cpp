/*
 * Checks the text that collected metrics are turned into, down to the exact bytes. Some tests fill
 * a registry and serialise its collection; others build the collected families by hand, to reach
 * states such as a timestamp or a histogram without buckets. Escaping and number formatting are
 * tested on their own stream functions. The last test hands a mixed output to promtool, so that an
 * independent parser judges the format as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "kernel/metrics/Registry.h"
#include "kernel/metrics/TextSerializer.h"

using prometheus::CollectedFamily;
using prometheus::MetricKind;
using prometheus::Registry;
using prometheus::SerializeFamilies;

TEST(TextSerializerTest, UnlabelledGaugeWithoutHelp)
{
    Registry registry;
    registry.AddGaugeFamily("quor_performance_database_size", "", {}).Add({}).Set(1234);
    // An empty help text gives no HELP line, and a metric without labels gets no braces.
    EXPECT_EQ(SerializeFamilies(registry.Collect()),
              "# TYPE quor_performance_database_size gauge\nquor_performance_database_size 1234\n");
}

TEST(TextSerializerTest, HelpLineAndLabelsWithConstantLabelsFirst)
{
    CollectedFamily family{MetricKind::Counter, "x", "Handled requests", {}};
    family.metrics.resize(2);
    family.metrics[0].labels = {{"region", "eu"}, {"handler", "A"}};
    family.metrics[0].counterValue = 3;
    // The counter value is left at its default here, and the metric is still written, with 0.
    family.metrics[1].labels = {{"handler", "B"}};
    EXPECT_EQ(SerializeFamilies({family}),
              "# HELP x Handled requests\n# TYPE x counter\nx{region=\"eu\",handler=\"A\"} "
              "3\nx{handler=\"B\"} 0\n");
}

TEST(TextSerializerTest, HistogramLinesCountSumThenBuckets)
{
    Registry registry;
    auto& child = registry.AddHistogramFamily("x", "", {}).Add({}, {250, 500});
    // 100 falls under 250, 300 under 500 and 900 under neither, so the cumulative buckets read 1,
    // 2 and 3 and the sum is 1300.
    for (unsigned int value : {100u, 300u, 900u})
        child.Observe(value);
    EXPECT_EQ(SerializeFamilies(registry.Collect()),
              "# TYPE x histogram\nx_count 3\nx_sum 1300\nx_bucket{le=\"250\"} 1\nx_bucket{le=\"500\"} 2\n"
              "x_bucket{le=\"+Inf\"} 3\n");
}

TEST(TextSerializerTest, SummaryAndHistogramWithoutInfiniteBucket)
{
    CollectedFamily summary{MetricKind::Summary, "s", "", {}};
    summary.metrics.resize(1);
    summary.metrics[0].summarySampleCount = 2;
    summary.metrics[0].summarySampleSum = 1.5;
    summary.metrics[0].quantiles = {{0.5, 1}};
    // The timestamp follows the value on every line of this metric, the count and sum lines
    // included; the histogram below sets none and gets none.
    summary.metrics[0].timestampMs = -7;
    CollectedFamily histogram{MetricKind::Histogram, "h", "", {}};
    histogram.metrics.resize(1);
    histogram.metrics[0].labels = {{"a", "b"}};
    // With no buckets collected, the "+Inf" line is still expected, and its value is the sample
    // count 4.
    histogram.metrics[0].histogramSampleCount = 4;
    EXPECT_EQ(SerializeFamilies({summary, histogram}),
              "# TYPE s summary\ns_count 2 -7\ns_sum 1.5 -7\ns{quantile=\"0.5\"} 1 -7\n"
              "# TYPE h histogram\nh_count{a=\"b\"} 4\nh_sum{a=\"b\"} 0\nh_bucket{a=\"b\",le=\"+Inf\"} 4\n");
}

TEST(TextSerializerTest, LabelValuesAreEscaped)
{
    std::ostringstream out;
    // The input is a quote, a backslash, a newline and a tab. The first three gain a backslash,
    // the newline becoming the letter n, while the tab passes through unchanged.
    prometheus::WriteEscaped(out, "\"\\\n\t");
    EXPECT_EQ(out.str(), "\\\"\\\\\\n\t");
}

TEST(TextSerializerTest, NumbersTakeTheirShortestForm)
{
    const struct
    {
        double value;
        // The shorter of plain and exponent notation wins, and plain wins a tie: 10000 and 1e+04
        // both take five characters, so 10000 stays, while 100000 takes six and becomes 1e+05. In
        // the same way 0.001 stays plain and 0.0001 becomes 1e-04.
        const char* text;
    } cases[] = {{0, "0"},
                 {250, "250"},
                 {10000, "10000"},
                 {100000, "1e+05"},
                 {1e6, "1e+06"},
                 {123456, "123456"},
                 {0.5, "0.5"},
                 {0.001, "0.001"},
                 {0.0001, "1e-04"},
                 {-2.25, "-2.25"},
                 {NAN, "Nan"},
                 {-std::numeric_limits<double>::infinity(), "-Inf"},
                 {std::numeric_limits<double>::infinity(), "+Inf"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        prometheus::WriteNumber(out, c.value);
        // Comparing text rather than numbers lets the NAN row work, since NAN never equals itself.
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(TextSerializerTest, EmptyRegistryGivesAnEmptyBody)
{
    Registry registry;
    // A family without children must not leave a lone TYPE line behind.
    registry.AddCounterFamily("unused", "", {});
    EXPECT_EQ(SerializeFamilies(registry.Collect()), "");
}

TEST(TextSerializerTest, PromtoolAcceptsTheOutput)
{
    Registry registry;
    registry.AddCounterFamily("quor_log_queue_received_count", "", {}).Add({}).Increment(5);
    registry.AddGaugeFamily("quor_log_queue_lag", "", {}).Add({}).Set(1);
    registry.AddGaugeFamily<double>("brix_ratio", "A ratio", {{"zone", "eu"}})
        .Add({{"kind", "a\"b"}})
        .Set(0.25);
    registry.AddHistogramFamily("brix_size", "Sizes", {}).Add({}, {250, 500}).Observe(300);
    // The process id keeps test processes that run at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("brix-metrics-" + std::to_string(::getpid()));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(path) << SerializeFamilies(registry.Collect());
    // Error output is merged into the pipe so that promtool's remarks appear in the failure
    // message.
    const std::string command = std::string(BRIX_PROMTOOL) + " check metrics < " + path.string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // Reads to the end before closing, so the command is not cut off while it still writes.
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    // Removed ahead of the checks on the result, as a failed ASSERT leaves the test at once.
    std::filesystem::remove(path);
    // promtool exits with 1 when it cannot parse the text and with 3 when it
    // only has naming remarks; the server's family names are fixed, so
    // remarks on them (no help text, no "_total" suffix) are accepted.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3) << output;
    // Since exit code 3 is accepted above, the text is searched as well.
    EXPECT_EQ(output.find("error while linting"), std::string::npos) << output;
}
