#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace google::protobuf
{
class FieldDescriptor;
class Message;
}  // namespace google::protobuf

namespace Brix::Common::Protobuf
{
// Field options of the schemas' extensions file, read by number so that this
// library does not depend on the generated schema code.
inline constexpr int EncryptedOptionNumber = 60001;
inline constexpr int ProductInternalOptionNumber = 60002;

// Text of a masked configuration when masking was impossible.
inline constexpr const char* SensitiveFieldProtectionFailed = "!!<sensitive_field_protection_failed>!!";

// The field carries the option product_internal = true.
bool IsProductInternalField(const google::protobuf::FieldDescriptor* field);
// The field carries product_internal = true or encrypted = true.
bool IsSensitiveField(const google::protobuf::FieldDescriptor* field);

// A copy of the message with every set sensitive field masked; empty when
// masking failed.
std::shared_ptr<google::protobuf::Message> MakeSanitizedCopy(const google::protobuf::Message& message);
// One-line text of the masked copy, or SensitiveFieldProtectionFailed.
std::string ToSanitizedDebugString(const google::protobuf::Message& message);

// Applies the field policies to a message tree. Every operation walks the
// fields in declaration order; failures throw std::runtime_error and leave
// the fields handled so far changed.
class CProtobufManager
{
public:
    // A path element: the field's name and the element index inside a
    // repeated field, or -1 for a singular field.
    using FieldPathElement = std::pair<std::string, std::int32_t>;
    using FieldPath = std::deque<FieldPathElement>;

    // Clears every product-internal field that is not required, in the message
    // and in every set nested message. removedFields, when given, receives the
    // full names of the top-level fields removed.
    static void RemoveProductInternalFields(google::protobuf::Message* message,
                                            std::vector<std::string>* removedFields = nullptr);

    // Sets every set sensitive string or bytes field to "***" and clears the
    // other set sensitive fields, in the whole tree.
    static void OverwriteSensitiveFields(google::protobuf::Message* message);

    // Completes target (the edited version) from source (the stored version):
    // each product-internal field that target lacks takes the value at the same
    // path in source; repeated elements are matched by index.
    static void MergeProductInternalFields(const google::protobuf::Message* source,
                                           google::protobuf::Message* target);

    // Copies the value found at path in source into targetField of target.
    static void CopyField(google::protobuf::Message* target,
                          const google::protobuf::FieldDescriptor* targetField, const FieldPath& path,
                          const google::protobuf::Message* source);

private:
    static void MergeProductInternalFields(const google::protobuf::Message* source,
                                           google::protobuf::Message* target, FieldPath& path);
};
}  // namespace Brix::Common::Protobuf
