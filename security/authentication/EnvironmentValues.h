#pragma once
// Integer settings of the authentication module read from the server
// process's environment. Each call reads the environment afresh: nothing is
// cached, so a maintenance run sees the values of that moment.
#include <cstdint>
#include <optional>
#include <string>

namespace Brix::Authentication::Server
{

inline constexpr const char* kCloningAutoAnswerDaysVariable = "BRIX_CLONING_QUESTION_AUTO_ANSWER_AFTER_DAYS";
inline constexpr const char* kCloningAutoCleanUpDaysVariable =
    "BRIX_CLONING_QUESTION_AUTO_CLEANUP_AFTER_DAYS";
inline constexpr const char* kCloningDefaultAnswerVariable = "BRIX_CLONING_QUESTION_DEFAULT_VALUE";
/// The older, misspelt name of the default answer, still honoured.
inline constexpr const char* kCloningDefaultAnswerLegacyVariable = "BRIX_CLONING_QUESTION_DEAFULT_VALUE";

/// The leading decimal number of `text`, read as formatted stream input
/// reads a signed 32-bit integer: leading white space skipped, one sign
/// accepted, reading stops at the first character that cannot continue the
/// number ("0x10" gives 0). `fallback` when the text is absent, holds no
/// number or the number does not fit 32 bits.
std::int32_t ReadEnvironmentValue(const std::optional<std::string>& text, std::int32_t fallback);

/// The variable's text, absent when it is not set (set but empty is "").
std::optional<std::string> EnvironmentText(const std::string& name);

/// ReadEnvironmentValue over the variable's current text.
std::int32_t GetEnvironmentValue(const std::string& name, std::int32_t fallback);

/// The answer given to unanswered cloning tickets: the correctly spelt
/// variable when it is set, otherwise the misspelt one; 2 by default.
std::int32_t CloningDefaultAnswer();

}  // namespace Brix::Authentication::Server
