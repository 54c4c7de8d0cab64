#pragma once

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// A mapper that follows the changes of static objects. The database builder
/// subscribes every such mapper of its set to the static-object changes
/// mapper while it files the set.
class IStaticObjectChangeListener
{
public:
    virtual ~IStaticObjectChangeListener() = default;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
