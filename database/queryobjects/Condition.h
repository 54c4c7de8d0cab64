#pragma once

#include <memory>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
{

/// A query condition that renders itself as SQL text; owned by its holder.
class ICondition
{
public:
    virtual ~ICondition() = default;
    virtual std::string GetText() const = 0;
};

using ConditionPtr = std::unique_ptr<ICondition>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::QueryObjects
