#pragma once

#include <string>

#include <google/protobuf/message.h>

namespace Brix::Common::Logs
{

/// One line of JSON-like text of a message's set fields, in field-number
/// order: keys are the field names or, without `keysByName`, "_" and the
/// field number; enums by number, bytes in Base64, doubles as "{:.16}".
std::string ProtobufMessageToJsonText(const google::protobuf::Message& message, bool keysByName);

/// Escapes a text for a JSON string value ("\b", "\t", "\n", "\f", "\r",
/// "\u00XX" for other control bytes, "\"", "\/", "\\"); other bytes pass.
std::string EscapeJsonString(const std::string& text);

/// Standard Base64 with padding.
std::string EncodeBase64(const std::string& bytes);

}  // namespace Brix::Common::Logs
