#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/message.h>

#include <boost/function.hpp>

namespace Brix::Common::Library
{

/// A caller's registry of message types: their numbers by full type name and
/// the observers notified per number.
struct MessageRegistry
{
    using Observer = boost::function<void(const std::shared_ptr<google::protobuf::Message>&)>;

    std::map<std::string, std::int32_t> numbersByName;
    std::map<std::int32_t, std::vector<Observer>> observersByNumber;
};

/// The message as a JSON object with one member keyed by its full type name,
/// after the registry's observers of that type saw it. Throws
/// std::out_of_range "map::at" when a registered type has no observer list
/// and boost::bad_function_call for an empty observer.
std::string MessageToJsonEnvelope(const MessageRegistry& registry,
                                  const std::shared_ptr<google::protobuf::Message>& message);

}  // namespace Brix::Common::Library
