#pragma once

#include <string>

#include "database/queryobjects/Condition.h"

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

/// A condition given as finished SQL text, rendered unchanged. The text is
/// the caller's SQL: it never carries outside input, which is bound.
class CConditionTerminal : public ICondition
{
public:
    explicit CConditionTerminal(std::string text) : m_text(std::move(text)) {}
    bool IsContainer() const override { return false; }
    void WriteTo(std::stringstream& text) const override { text << m_text; }

private:
    std::string m_text;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
