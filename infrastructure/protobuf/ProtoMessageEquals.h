#pragma once

namespace google::protobuf
{
class Message;
}

namespace Brix::Common::Protobuf
{
// True when both messages are of the same type and hold the same field values.
// Presence is not compared: an unset field equals one set to its default.
// Repeated fields (maps too) compare element by element in stored order;
// floating-point values compare numerically (NaN differs from everything).
bool ProtoMessageEquals(const google::protobuf::Message& a, const google::protobuf::Message& b);
}  // namespace Brix::Common::Protobuf
