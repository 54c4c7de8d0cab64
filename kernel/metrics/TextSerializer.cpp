/*
 * Turns collected families into the lines of a metrics response. SerializeFamilies hands each
 * family to WriteFamilyText, which writes the header lines and then picks the value fields by the
 * family's kind. Each sample line is made in three steps that must stay in order: WriteSampleStart
 * for name and labels, the value, and WriteSampleEnd for the optional timestamp and the line feed.
 * All output goes straight to the stream, so a throw from WriteNumber leaves a partial line there.
 */
#include "kernel/metrics/TextSerializer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace prometheus
{

namespace
{

// Writes everything up to the value, including the space before it. With family "lat", label
// job="a", suffix "_bucket" and extra label le of "10" the result is lat_bucket{job="a",le="10"}
// and a space. A null extraName means no extra label; extraValue is not escaped, so callers must
// pass text that needs none, such as a number.
void WriteSampleStart(std::ostream& out, const CollectedFamily& family, const CollectedMetric& metric,
                      const char* suffix, const char* extraName, const std::string& extraValue)
{
    out << family.name << suffix;
    if (!metric.labels.empty() || extraName != nullptr)
    {
        out << '{';
        // Empty until a label has been written, so an extra label that stands alone gets no
        // leading comma.
        const char* separator = "";
        for (const auto& label : metric.labels)
        {
            out << separator << label.name << "=\"";
            WriteEscaped(out, label.value);
            out << '"';
            separator = ",";
        }
        if (extraName != nullptr)
            out << separator << extraName << "=\"" << extraValue << '"';
        out << '}';
    }
    out << ' ';
}

void WriteSampleEnd(std::ostream& out, const CollectedMetric& metric)
{
    if (metric.timestampMs != 0)
        out << ' ' << metric.timestampMs;
    out << '\n';
}

std::string NumberText(double value)
{
    std::ostringstream text;
    WriteNumber(text, value);
    return text.str();
}

void WriteValueLine(std::ostream& out, const CollectedFamily& family, const CollectedMetric& metric,
                    double value)
{
    WriteSampleStart(out, family, metric, "", nullptr, {});
    WriteNumber(out, value);
    WriteSampleEnd(out, metric);
}

void WriteCountAndSum(std::ostream& out, const CollectedFamily& family, const CollectedMetric& metric,
                      std::uint64_t count, double sum)
{
    WriteSampleStart(out, family, metric, "_count", nullptr, {});
    // Written as an integer rather than through WriteNumber, since a double cannot hold every
    // count above 2^53 exactly.
    out << count;
    WriteSampleEnd(out, metric);
    WriteSampleStart(out, family, metric, "_sum", nullptr, {});
    WriteNumber(out, sum);
    WriteSampleEnd(out, metric);
}

const char* TypeWord(MetricKind kind)
{
    switch (kind)
    {
        case MetricKind::Counter:
            return " counter\n";
        case MetricKind::Gauge:
            return " gauge\n";
        case MetricKind::Summary:
            return " summary\n";
        case MetricKind::Histogram:
            return " histogram\n";
        case MetricKind::Untyped:
            break;
    }
    // Also reached by a value outside the enum, as the switch has no default.
    return " untyped\n";
}

}  // namespace

void WriteEscaped(std::ostream& out, const std::string& value)
{
    for (const char c : value)
    {
        if (c == '\\')
            out << "\\\\";
        else if (c == '"')
            out << "\\\"";
        else if (c == '\n')
            out << "\\n";
        else
            out << c;
    }
}

void WriteNumber(std::ostream& out, double value)
{
    // NaN and the infinities are handled first, because to_chars has its own spelling for them.
    if (std::isnan(value))
    {
        out << "Nan";
        return;
    }
    if (std::isinf(value))
    {
        out << (value < 0 ? "-Inf" : "+Inf");
        return;
    }
    // Without a format, to_chars picks the shorter of plain and exponent
    // notation (plain on a tie) with the fewest digits that read back exactly.
    char buffer[128];
    // For example, 1000 stays "1000" and 10000 stays "10000" (a tie with "1e+04"), but 100000
    // becomes "1e+05". A histogram bound of 100000 therefore appears as le="1e+05".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    if (error != std::errc())
        throw std::runtime_error("Could not convert double to string: " +
                                 std::make_error_code(error).message());
    // to_chars adds no terminating zero, so the length has to come from end.
    out.write(buffer, end - buffer);
}

void WriteFamilyText(std::ostream& out, const CollectedFamily& family)
{
    if (!family.help.empty())
        out << "# HELP " << family.name << ' ' << family.help << '\n';
    out << "# TYPE " << family.name << TypeWord(family.kind);
    for (const auto& metric : family.metrics)
    {
        switch (family.kind)
        {
            case MetricKind::Counter:
                WriteValueLine(out, family, metric, metric.counterValue);
                break;
            case MetricKind::Gauge:
                WriteValueLine(out, family, metric, metric.gaugeValue);
                break;
            case MetricKind::Untyped:
                WriteValueLine(out, family, metric, metric.untypedValue);
                break;
            case MetricKind::Summary:
                WriteCountAndSum(out, family, metric, metric.summarySampleCount, metric.summarySampleSum);
                for (const auto& [quantile, value] : metric.quantiles)
                {
                    WriteSampleStart(out, family, metric, "", "quantile", NumberText(quantile));
                    WriteNumber(out, value);
                    WriteSampleEnd(out, metric);
                }
                break;
            case MetricKind::Histogram:
                WriteCountAndSum(out, family, metric, metric.histogramSampleCount, metric.histogramSampleSum);
                for (const auto& bucket : metric.buckets)
                {
                    WriteSampleStart(out, family, metric, "_bucket", "le", NumberText(bucket.upperBound));
                    out << bucket.cumulativeCount;
                    WriteSampleEnd(out, metric);
                }
                // The last bucket must be the infinite one and equal the sample count. Histogram's
                // own Collect already ends with it; for a record that does not, the line is added
                // here. The test for empty comes first because back() needs an element.
                if (metric.buckets.empty() ||
                    metric.buckets.back().upperBound != std::numeric_limits<double>::infinity())
                {
                    WriteSampleStart(out, family, metric, "_bucket", "le", "+Inf");
                    out << metric.histogramSampleCount;
                    WriteSampleEnd(out, metric);
                }
                break;
        }
    }
}

std::string SerializeFamilies(const std::vector<CollectedFamily>& families)
{
    std::ostringstream out;
    // Counts and timestamps go through the stream's own integer formatting, where another global
    // locale could group digits, as in 1,000. A caller that uses WriteFamilyText directly has to
    // see to its stream's locale itself.
    out.imbue(std::locale::classic());
    for (const auto& family : families)
        WriteFamilyText(out, family);
    return out.str();
}

}  // namespace prometheus
