#pragma once
// Small helpers that several subsystems call: printf-style formatting into
// strings and the clean-up of tag names.

#include <cstdarg>
#include <string>

namespace Brix::Common::Library
{

/// Appends the formatted text; throws std::length_error when the formatter
/// reports an error, leaving the output as it was.
void AppendFormattedV(std::string& output, const char* format, va_list arguments);

/// The formatted text (see AppendFormattedV).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Removes commas and double quotes, joining the words they separated with
/// one blank, and trailing white space unless the text held only blanks.
std::string CleanTagName(const std::string& text);

}  // namespace Brix::Common::Library
