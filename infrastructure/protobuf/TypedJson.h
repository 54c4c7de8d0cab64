#pragma once
// The typed JSON form of a protocol-buffer message: one object whose single
// member is named by the message's full type name and holds the message's
// fields written by field name. The same message always gives the same text,
// which is what makes the form usable as signing input. No state: any thread.
#include <string>

namespace google::protobuf
{
class Message;
}  // namespace google::protobuf

namespace Brix::Common::Protobuf
{

/// `{"<full type name>": <fields> }`; throws std::runtime_error "Unknown type
/// of protobuf." when the message's type or fields cannot be written.
std::string ProtobufMessageToTypedJson(const google::protobuf::Message& message);

}  // namespace Brix::Common::Protobuf
