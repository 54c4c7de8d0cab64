/*
 * Runs one compiled pattern against whole values and turns a mismatch into an exception that names
 * the pattern first and the holder of the value second.
 */
#include "infrastructure/utilities/validation/StringFieldRule.h"

#include <utility>

#include "kernel/module/validation/ValidationException.h"

namespace Brix::Common::DataDefinition::Validation
{

// The expression is compiled from m_pattern, not from the moved-from parameter, so m_pattern must
// stay declared before m_expression.
CStringFieldRule::CStringFieldRule(std::string pattern)
    : m_pattern(std::move(pattern)), m_expression(m_pattern)
{
}

void CStringFieldRule::Validate(const std::string& value, const ProtoHolder& holder)
{
    m_holder = holder;
    if (boost::regex_match(value, m_expression))
        return;
    // The rule's own entry first, then the location of the value.
    const CValidationException mismatch(kStringFieldMismatch, m_pattern);
    throw CValidationException(mismatch, *m_holder);
}

}  // namespace Brix::Common::DataDefinition::Validation
