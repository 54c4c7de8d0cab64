#pragma once

#include <optional>
#include <string>

#include <boost/regex.hpp>

#include "infrastructure/utilities/validation/ProtoHolder.h"

namespace Brix::Common::DataDefinition::Validation
{

/// Identifier of the check "the text does not match its pattern".
inline constexpr std::int64_t kStringFieldMismatch = 0x0000000F00000007;

/// Checks that a text matches a regular expression as a whole. Built by a
/// validator for one pattern, used on its own thread and discarded.
class CStringFieldRule
{
public:
    /// Compiles `pattern` (Perl syntax, case-sensitive); a pattern that does
    /// not compile throws the regular-expression library's error.
    explicit CStringFieldRule(std::string pattern);

    /// Returns when the whole of `value` matches; otherwise throws a
    /// `CValidationException` with the rule's entry (the pattern text as its
    /// description) followed by the entry of `holder`.
    void Validate(const std::string& value, const ProtoHolder& holder);

private:
    std::optional<ProtoHolder> m_holder;
    std::string m_pattern;
    boost::regex m_expression;
};

}  // namespace Brix::Common::DataDefinition::Validation
