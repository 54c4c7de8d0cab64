/*
 * Keeps conditions with their operators in the order added and writes them as one SQL expression,
 * descending into nested containers.
 */
#include "database/queryobjects/ConditionContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

CConditionContainer& CConditionContainer::Add(std::string op, ConditionPtr condition)
{
    m_entries.emplace_back(std::move(op), std::move(condition));
    return *this;
}

void CConditionContainer::WriteTo(std::stringstream& text) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
    {
        const auto& [op, condition] = m_entries[i];
        if (i > 0)
            text << " " << op << " ";
        // Without parentheses, "a and (b or c)" would become "a and b or c", which SQL groups
        // differently.
        if (condition->IsContainer())
            text << "(";
        condition->WriteTo(text);
        if (condition->IsContainer())
            text << ")";
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
