#pragma once

#include <string>

namespace google::protobuf
{
class Message;
}

namespace Brix::Common::DataDefinition::Validation
{

class CValidationException;

/// The validation context of one value: the message being validated (may be
/// null) and the name of the field being validated.
struct ProtoHolder
{
    const google::protobuf::Message* message = nullptr;
    std::string fieldName;

    /// Names the offending part in `exception`: appends the schema name of the
    /// field whose lower-case name equals `fieldName`, an empty text for the
    /// field name "__?__", or else the message type's short name; nothing
    /// without a message.
    void Set(CValidationException& exception) const;
};

}  // namespace Brix::Common::DataDefinition::Validation
