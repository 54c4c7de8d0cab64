/*
 * Runs the observers registered for a message's type, then wraps the message's JSON text under its
 * type name.
 */
#include "infrastructure/utilities/messages/MessageJsonEnvelope.h"

#include <google/protobuf/descriptor.h>

#include "database/logs/ProtobufJson.h"

namespace Brix::Common::Library
{

std::string MessageToJsonEnvelope(const MessageRegistry& registry,
                                  const std::shared_ptr<google::protobuf::Message>& message)
{
    const auto& typeName = message->GetDescriptor()->full_name();
    // A type without a number skips the observers; a numbered one needs a list, even an empty one,
    // because at() throws otherwise.
    if (const auto found = registry.numbersByName.find(typeName); found != registry.numbersByName.end())
        for (const auto& observer : registry.observersByNumber.at(found->second))
            observer(message);
    // The name needs no escaping, since protobuf type names hold only letters, digits, underscores
    // and dots.
    return "{\"" + typeName + "\": " + Logs::ProtobufMessageToJsonText(*message, true) + " }";
}

}  // namespace Brix::Common::Library
