/*
 * Wraps the protobuf library's JSON text of a message in an outer object keyed by the full type
 * name.
 */
#include "infrastructure/protobuf/TypedJson.h"

#include <stdexcept>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>

namespace Brix::Common::Protobuf
{

std::string ProtobufMessageToTypedJson(const google::protobuf::Message& message)
{
    const auto* descriptor = message.GetDescriptor();
    if (descriptor == nullptr || descriptor->full_name().empty())
        throw std::runtime_error("Unknown type of protobuf.");
    google::protobuf::util::JsonPrintOptions options;
    // Without this option the printer writes lowerCamelCase, so a field host_name would come out
    // as hostName.
    options.preserve_proto_field_names = true;
    std::string fields;
    if (!google::protobuf::util::MessageToJsonString(message, &fields, options).ok())
        throw std::runtime_error("Unknown type of protobuf.");
    // A message without set fields yields "{}" here, so test.Empty gives {"test.Empty": {} }.
    return "{\"" + descriptor->full_name() + "\": " + fields + " }";
}

}  // namespace Brix::Common::Protobuf
