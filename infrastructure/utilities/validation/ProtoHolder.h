#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace google::protobuf
{
class Message;
}

namespace Brix::Common::DataDefinition::Validation
{

class CValidationException;

/// The validation context of one value: the message being validated (may be
/// null), the name of the field being validated, and the identifier, index
/// (position in a repeated field, 0 otherwise) and description that the step
/// adds to a validation exception it wraps.
struct ProtoHolder
{
    ProtoHolder() = default;
    ProtoHolder(const google::protobuf::Message* message_, std::string fieldName_,
                std::int64_t identifier_ = -1, std::int32_t index_ = 0, std::string description_ = {},
                bool flag_ = false)
        : message(message_),
          fieldName(std::move(fieldName_)),
          identifier(identifier_),
          index(index_),
          description(std::move(description_)),
          flag(flag_)
    {
    }

    const google::protobuf::Message* message = nullptr;
    std::string fieldName;
    std::int64_t identifier = -1;
    std::int32_t index = 0;
    std::string description;
    bool flag = false;

    /// Names the offending part in `exception`: appends the schema name of the
    /// field whose lower-case name equals `fieldName`, an empty text for the
    /// field name "__?__", or else the message type's short name; nothing
    /// without a message.
    void Set(CValidationException& exception) const;
};

}  // namespace Brix::Common::DataDefinition::Validation
