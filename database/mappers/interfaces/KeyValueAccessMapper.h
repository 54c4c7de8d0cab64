#pragma once

#include <string>

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Database
{

/// The store of small named values that survive a restart
/// (tbl_key_value_pairs). Each call runs in its own transaction; any thread.
class IKeyValueAccessMapper : public IMapper
{
public:
    /// The bytes stored under `key`; the empty string when the key has no row.
    virtual std::string GetValue(const std::string& key) = 0;
    /// Afterwards the key's row holds exactly `value`.
    virtual void SetValue(const std::string& key, const std::string& value) = 0;
};

}  // namespace Brix::Common::Database
