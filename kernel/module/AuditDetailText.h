#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

// The detail text of an audit entry in its translatable form: a message
// number and its arguments, "ICU(<number>;<argument>...)", from which the
// reader of the audit log makes the text in his language. A text argument
// is written after its ";" with every "\" doubled and a "\" put before every
// ";" and "#", so the reference splits back into its arguments; a number
// argument (a text-resource identifier) is written by the caller as ";#"
// and the number.

namespace Brix::Common::Module
{

/// Empties the stream and writes "ICU(" and the message number in decimal.
void BeginIcuText(std::ostringstream& stream, std::int64_t message);

/// Writes ";" and the escaped text; returns the stream for chaining.
std::ostream& AppendIcuText(std::ostream& stream, std::string_view text);

/// The stream's text followed by the closing ")".
std::string FinishIcuText(const std::ostringstream& stream);

}  // namespace Brix::Common::Module
