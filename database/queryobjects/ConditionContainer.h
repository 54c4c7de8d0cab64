#pragma once

#include <string>
#include <utility>
#include <vector>

#include "database/queryobjects/Condition.h"

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

/// Conditions joined by operators: each entry after the first is preceded
/// by a blank, its operator text ("and", "or") and a blank; an entry that is
/// itself a container is put in parentheses.
class CConditionContainer : public ICondition
{
public:
    /// The operator of the first entry is not rendered.
    CConditionContainer& Add(std::string op, ConditionPtr condition);
    bool IsContainer() const override { return true; }
    void WriteTo(std::stringstream& text) const override;

private:
    std::vector<std::pair<std::string, ConditionPtr>> m_entries;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
