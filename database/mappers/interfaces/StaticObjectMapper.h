#pragma once

#include <cstdint>
#include <string>

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::DataDefinition::Common
{
class Uuid;
}

namespace Brix::Common::Database
{

/// Tells which kind of static object an object is, from the change log of
/// static objects. Each call runs in its own transaction; any thread.
class IStaticObjectMapper : public IMapper
{
public:
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;

    /// The `StaticObjectType` number that the object's change-log row holds,
    /// whatever its last operation (a removed group still answers its kind).
    /// The lookup goes by the uuid's 16 bytes, so letter case and braces of
    /// the text do not matter. Throws std::runtime_error for an object
    /// without a row, a text that is no uuid included. The user text is
    /// accepted for the callers' sake and not read.
    virtual std::int32_t GetStaticObjectType(const std::string& user, const Uuid& objectUuid) = 0;
};

}  // namespace Brix::Common::Database
