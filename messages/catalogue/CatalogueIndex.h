#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "messages/base/IMessage.h"

namespace Brix::Common::Message
{

/// One bus message class of the catalogue: its name with its area
/// ("Security::CVerifyUserRequest"), its kind as the data files name it, its
/// number and a factory of a default-constructed object.
struct CatalogueEntry
{
    std::string_view qualifiedName;
    std::string_view kind;
    std::int32_t number;
    std::shared_ptr<::Brix::Common::Kernel::IMessage> (*create)();
};

/// Every class that has a bus message type, ordered by number (data objects
/// are not listed).
std::span<const CatalogueEntry> GetCatalogueEntries() noexcept;

}  // namespace Brix::Common::Message
