#pragma once

#include <memory>

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::DataDefinition::Settings
{
class ServerSettings;
}

namespace Brix::Common::Database
{

/// The server's own settings, stored as one message under the key
/// "server_settings". Any thread.
class IConfigMapper : public IMapper
{
public:
    /// A new message parsed from the stored bytes. Throws "Server settings in
    /// DB are empty." when none are stored and "Failed to deserialize server
    /// settings from DB." when the bytes do not parse.
    virtual std::shared_ptr<Brix::Common::DataDefinition::Settings::ServerSettings> GetServerSettings() = 0;
    /// Stores the message's encoding. Throws "Failed to serialize server
    /// settings to DB." for a message whose encoding is empty, before any
    /// database work.
    virtual void SetServerSettings(
        const Brix::Common::DataDefinition::Settings::ServerSettings& settings) = 0;
};

}  // namespace Brix::Common::Database
