#include "database/queryobjects/ConditionContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

CConditionContainer& CConditionContainer::Add(std::string op, ConditionPtr condition)
{
    m_entries.emplace_back(std::move(op), std::move(condition));
    return *this;
}

std::string CConditionContainer::GetText() const
{
    std::string text;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
    {
        const auto& [op, condition] = m_entries[i];
        if (i > 0)
            text += " " + op + " ";
        if (dynamic_cast<const CConditionContainer*>(condition.get()) != nullptr)
            text += "(" + condition->GetText() + ")";
        else
            text += condition->GetText();
    }
    return text;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
