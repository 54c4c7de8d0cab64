#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kernel/metrics/Metric.h"

namespace prometheus
{

/// The Prometheus text exposition form (version 0.0.4) of collected
/// families. Every line ends with a line feed; families follow each other
/// without blank lines.

/// Appends the family's "# HELP" (when the help is not empty), "# TYPE" and
/// sample lines. Throws std::runtime_error "Could not convert double to
/// string: ..." only when a number cannot be formatted.
void WriteFamilyText(std::ostream& out, const CollectedFamily& family);

/// The shortest text that reads back as exactly `value`; "Nan", "+Inf" and
/// "-Inf" for the special values.
void WriteNumber(std::ostream& out, double value);

/// A label value with backslash, double quote and line feed escaped.
void WriteEscaped(std::ostream& out, const std::string& value);

/// The whole body of a metrics response for `families`, written with the
/// classic number formatting whatever the process locale is.
std::string SerializeFamilies(const std::vector<CollectedFamily>& families);

}  // namespace prometheus
