#pragma once

#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Brix::Translator::Server
{

/// The language codes whose locales the root rules of ICU serve as intended,
/// so that ICU's default-locale warning for them is no warning to report.
std::vector<std::string> RootRuleLanguages();

/// ICU's name of a status ("U_ILLEGAL_ARGUMENT_ERROR").
std::string IcuErrorName(UErrorCode status);

std::string ToUtf8(const icu::UnicodeString& text);

/// True when `language` is one of `languages`, compared without regard to
/// ASCII case.
bool IsListedLanguage(const std::vector<std::string>& languages, const char* language);

/// Converts UTF-8 `text` into `units` (invalid sequences become U+FFFD),
/// growing `units` to the converted length when it is too small; answers the
/// converted length. Throws std::runtime_error when ICU fails.
std::int32_t ConvertToUtf16(const std::string& text, std::vector<char16_t>& units);

}  // namespace Brix::Translator::Server
