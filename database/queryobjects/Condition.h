#pragma once

#include <memory>
#include <sstream>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

/// A query condition that renders itself as SQL text; owned by its holder.
class ICondition
{
public:
    /// True for a container of conditions, which a parent container puts in
    /// parentheses.
    virtual bool IsContainer() const = 0;
    virtual ~ICondition() = default;
    /// The condition's SQL text, as WriteTo writes it.
    std::string ToString() const
    {
        std::stringstream text;
        WriteTo(text);
        return text.str();
    }
    virtual void WriteTo(std::stringstream& text) const = 0;
};

using ConditionPtr = std::unique_ptr<ICondition>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
