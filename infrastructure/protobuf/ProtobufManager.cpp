/*
 * Applies field policies to protobuf messages by reflection, driven by two boolean options on the
 * field descriptors. One walk strips internal fields, one masks sensitive values, and one fills
 * internal fields missing from an edited message out of a stored one. Each walk recurses into the
 * sub-messages that are present and works in place, so the sanitizing functions at the end mask a
 * private copy and turn a failure into an empty pointer or a fixed text. The fill-in walk carries
 * a path from the root, which the copy step resolves in the stored message.
 */
#include "infrastructure/protobuf/ProtobufManager.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <stdexcept>

namespace Brix::Common::Protobuf
{
namespace
{
namespace gp = google::protobuf;

// Reads a boolean field option by its extension number. The option is a known
// extension when the schema code that declares it is in the process, and an
// unknown field of the options otherwise; an absent option reads false.
bool ReadBoolOption(const gp::FieldDescriptor* field, int number)
{
    // A null field has no options, so both public option checks answer false for it.
    if (field == nullptr)
    {
        return false;
    }
    const gp::FieldOptions& options = field->options();
    const gp::Reflection* reflection = options.GetReflection();
    std::vector<const gp::FieldDescriptor*> setFields;
    // ListFields returns only what is set, extensions included, so an option that is absent or not
    // known as an extension leaves this loop without a match.
    reflection->ListFields(options, &setFields);
    for (const gp::FieldDescriptor* option : setFields)
    {
        if (option->is_extension() && option->number() == number)
        {
            // A known extension decides the result alone; the unknown fields are not consulted
            // after it. The type and repeated tests must come before GetBool, which aborts on a
            // field that is not a singular bool.
            return option->cpp_type() == gp::FieldDescriptor::CPPTYPE_BOOL && !option->is_repeated() &&
                   reflection->GetBool(options, option);
        }
    }
    bool value = false;
    const gp::UnknownFieldSet& unknown = reflection->GetUnknownFields(options);
    for (int i = 0; i < unknown.field_count(); ++i)
    {
        const gp::UnknownField& option = unknown.field(i);
        // A bool travels as a varint, so an entry with the same number but another wire type
        // cannot be this option and is passed over.
        if (option.number() == number && option.type() == gp::UnknownField::TYPE_VARINT)
        {
            value = option.varint() != 0;  // the last occurrence wins, as when parsed
        }
    }
    return value;
}

bool IsSet(const gp::Message& message, const gp::Reflection* reflection, const gp::FieldDescriptor* field)
{
    // HasField may not be called on a repeated field, so a repeated field counts as set once it
    // has an element.
    return field->is_repeated() ? reflection->FieldSize(message, field) > 0
                                : reflection->HasField(message, field);
}

[[noreturn]] void Fail(const char* text)
{
    throw std::runtime_error(text);
}
}  // namespace

bool IsProductInternalField(const gp::FieldDescriptor* field)
{
    return ReadBoolOption(field, ProductInternalOptionNumber);
}

bool IsSensitiveField(const gp::FieldDescriptor* field)
{
    // Internal implies sensitive: a field marked only as internal is masked as well.
    return IsProductInternalField(field) || ReadBoolOption(field, EncryptedOptionNumber);
}

void CProtobufManager::RemoveProductInternalFields(gp::Message* message,
                                                   std::vector<std::string>* removedFields)
{
    // A null message is a no-op, not a failure.
    if (message == nullptr)
    {
        return;
    }
    const gp::Descriptor* descriptor = message->GetDescriptor();
    const gp::Reflection* reflection = message->GetReflection();
    if (descriptor == nullptr || reflection == nullptr)
    {
        Fail(
            "CProtobufManager: RemoveProductInternalFields: Failed to get protobuf descriptor and "
            "reflection.");
    }
    for (int i = 0; i < descriptor->field_count(); ++i)
    {
        const gp::FieldDescriptor* field = descriptor->field(i);
        if (field == nullptr)
        {
            Fail("CProtobufManager: RemoveProductInternalFields: Failed to get field descriptor.");
        }
        const bool isMessage = field->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE;
        // Tested before the option, because clearing a required field would leave the message
        // uninitialized. A required field marked internal therefore keeps its value. Required
        // fields are never repeated, so HasField is allowed here.
        if (field->is_required())
        {
            // A required field is never cleared; its sub-message is still walked.
            if (isMessage && reflection->HasField(*message, field))
            {
                RemoveProductInternalFields(reflection->MutableMessage(message, field));
            }
            continue;
        }
        if (IsProductInternalField(field))
        {
            // Runs whether or not the field holds a value, so the list of names can include fields
            // that were already unset.
            reflection->ClearField(message, field);
            if (removedFields != nullptr)
            {
                removedFields->push_back(field->full_name());
            }
            // The whole sub-tree went with the field, so there is nothing left to walk.
            continue;
        }
        if (!isMessage)
        {
            continue;
        }
        if (field->is_repeated())
        {
            for (int k = 0; k < reflection->FieldSize(*message, field); ++k)
            {
                RemoveProductInternalFields(reflection->MutableRepeatedMessage(message, field, k));
            }
        }
        else if (reflection->HasField(*message, field))
        {
            // Guarded by HasField because MutableMessage creates a missing sub-message, which
            // would change what the message reports as present.
            RemoveProductInternalFields(reflection->MutableMessage(message, field));
        }
    }
}

void CProtobufManager::OverwriteSensitiveFields(gp::Message* message)
{
    if (message == nullptr)
    {
        return;
    }
    const gp::Descriptor* descriptor = message->GetDescriptor();
    const gp::Reflection* reflection = message->GetReflection();
    if (descriptor == nullptr || reflection == nullptr)
    {
        Fail("CProtobufManager: OverwriteSensitiveFields: Failed to get protobuf descriptor and reflection.");
    }
    for (int i = 0; i < descriptor->field_count(); ++i)
    {
        const gp::FieldDescriptor* field = descriptor->field(i);
        if (field == nullptr)
        {
            Fail("CProtobufManager: OverwriteSensitiveFields: Failed to get field descriptor.");
        }
        // Unset fields are left alone so that the output does not show "***" where there was no
        // value. An unset sensitive field falls through to the code below, which finds nothing to
        // walk.
        if (IsSensitiveField(field) && IsSet(*message, reflection, field))
        {
            if (field->cpp_type() == gp::FieldDescriptor::CPPTYPE_STRING)
            {
                if (field->is_repeated())
                {
                    // Elements are replaced one by one, so their number stays visible: three
                    // values become three "***".
                    for (int k = 0; k < reflection->FieldSize(*message, field); ++k)
                    {
                        reflection->SetRepeatedString(message, field, k, "***");
                    }
                }
                else
                {
                    reflection->SetString(message, field, "***");
                }
            }
            else if (field->is_required())
            {
                // A value that is not a string has no masked form, and a required one cannot be
                // cleared, so masking fails as a whole. This also covers a required sub-message
                // that is itself marked sensitive; it is not walked field by field.
                Fail("CProtobufManager: OverwriteSensitiveFields: Field of this type can not be modified.");
            }
            else
            {
                reflection->ClearField(message, field);
            }
            // A marked field is finished here; a marked sub-message was cleared whole, whatever
            // options its own fields carry.
            continue;
        }
        if (field->cpp_type() != gp::FieldDescriptor::CPPTYPE_MESSAGE)
        {
            continue;
        }
        if (field->is_repeated())
        {
            for (int k = 0; k < reflection->FieldSize(*message, field); ++k)
            {
                OverwriteSensitiveFields(reflection->MutableRepeatedMessage(message, field, k));
            }
        }
        else if (reflection->HasField(*message, field))
        {
            OverwriteSensitiveFields(reflection->MutableMessage(message, field));
        }
    }
}

// Starts the walk with an empty path. The source is not checked here: a null source matters only
// once a field has to be copied, when CopyField throws.
void CProtobufManager::MergeProductInternalFields(const gp::Message* source, gp::Message* target)
{
    FieldPath path;
    MergeProductInternalFields(source, target, path);
}

// While target moves down the tree, source stays the root message, and path holds the steps from
// the root to target. Each push must be matched by a pop before the next field, or later lookups
// would start from the wrong place. After an exception the path is left as it was, which does no
// harm because the public overload owns it and drops it.
void CProtobufManager::MergeProductInternalFields(const gp::Message* source, gp::Message* target,
                                                  FieldPath& path)
{
    if (target == nullptr)
    {
        return;
    }
    const gp::Descriptor* descriptor = target->GetDescriptor();
    const gp::Reflection* reflection = target->GetReflection();
    if (descriptor == nullptr || reflection == nullptr)
    {
        Fail(
            "CProtobufManager: MergeProductInternalFields: Failed to get protobuf descriptor and "
            "reflection.");
    }
    for (int i = 0; i < descriptor->field_count(); ++i)
    {
        const gp::FieldDescriptor* field = descriptor->field(i);
        if (field == nullptr)
        {
            Fail("CProtobufManager: MergeProductInternalFields: Failed to get field descriptor.");
        }
        const bool isMessage = field->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE;
        if (IsProductInternalField(field))
        {
            // A required field is not copied. If it is a message, control goes on to the walk
            // below, so internal fields inside it are still completed.
            if (field->is_required())
            {
                if (!isMessage)
                {
                    continue;
                }
            }
            else if (!IsSet(*target, reflection, field))
            {
                // The index -1 stands for the whole field here, even when the field is repeated.
                // CopyField relies on that for the last path element.
                path.emplace_back(field->name(), -1);
                // Copies nothing when the source has no value either. CopyField handles only
                // unsigned 64-bit and string kinds, so an internal field of another kind that is
                // set in the source makes the merge throw.
                CopyField(target, field, path, source);
                path.pop_back();
            }
        }
        if (!isMessage)
        {
            continue;
        }
        if (field->is_repeated())
        {
            for (int k = 0; k < reflection->FieldSize(*target, field); ++k)
            {
                // For a missing field "secret" in the second element of "items", the path becomes
                // ("items", 1), ("secret", -1). The index is the only link between the two
                // messages: element 1 of target draws on element 1 of source, whatever its other
                // fields hold.
                path.emplace_back(field->name(), k);
                MergeProductInternalFields(source, reflection->MutableRepeatedMessage(target, field, k),
                                           path);
                path.pop_back();
            }
        }
        else if (reflection->HasField(*target, field))
        {
            path.emplace_back(field->name(), -1);
            MergeProductInternalFields(source, reflection->MutableMessage(target, field), path);
            path.pop_back();
        }
    }
}

// The path is followed in source only; target must already be the message that directly holds
// targetField. Broken preconditions and unsupported kinds throw, while a value that source lacks
// ends the call with target unchanged.
void CProtobufManager::CopyField(gp::Message* target, const gp::FieldDescriptor* targetField,
                                 const FieldPath& path, const gp::Message* source)
{
    if (target == nullptr)
    {
        Fail("CProtobufManager: CopyField: Target message is not specified.");
    }
    if (targetField == nullptr)
    {
        Fail("CProtobufManager: CopyField: Target field descriptor is not specified.");
    }
    if (source == nullptr)
    {
        Fail("CProtobufManager: CopyField: Source message is not specified.");
    }
    if (path.empty())
    {
        return;
    }
    // Compares descriptor pointers, so the same type from another pool is refused too. Reflection
    // setters abort when given a field of a different type.
    if (targetField->containing_type() != target->GetDescriptor())
    {
        Fail("CProtobufManager: CopyField: Target field descriptor does not belong to the target message.");
    }
    const gp::Message* current = source;
    // Each pass but the last moves current one level down. For ("items", 1), ("secret", -1), the
    // first pass moves to items[1] and the second copies its "secret".
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        const auto& [name, index] = path[i];
        const gp::Reflection* reflection = current->GetReflection();
        // Looked up by name in the source's own descriptor, so source and target need not share
        // descriptors.
        const gp::FieldDescriptor* field = current->GetDescriptor()->FindFieldByName(name);
        if (field == nullptr)
        {
            Fail("CProtobufManager: CopyField: Field not found in the source protobuf.");
        }
        if (i + 1 == path.size())
        {
            // Only whole fields can be copied: a path ending in ("ids", 2) throws.
            if (index != -1)
            {
                Fail(
                    "CProtobufManager: CopyField: Copying of an element with a certain index is not "
                    "supported.");
            }
            // One getter and setter pair, chosen from the source field, serves both sides, so type
            // and repeatedness must agree before it is used.
            if (field->type() != targetField->type() || field->is_repeated() != targetField->is_repeated())
            {
                Fail("CProtobufManager: CopyField: Source and target field types are not the same.");
            }
            if (!IsSet(*current, reflection, field))
            {
                return;
            }
            const gp::Reflection* targetReflection = target->GetReflection();
            switch (field->cpp_type())
            {
                case gp::FieldDescriptor::CPPTYPE_UINT64:
                    if (field->is_repeated())
                    {
                        // The Add calls append, so old elements have to go first for the result to
                        // equal the source.
                        targetReflection->ClearField(target, targetField);
                        for (int k = 0; k < reflection->FieldSize(*current, field); ++k)
                        {
                            targetReflection->AddUInt64(target, targetField,
                                                        reflection->GetRepeatedUInt64(*current, field, k));
                        }
                    }
                    else
                    {
                        targetReflection->SetUInt64(target, targetField,
                                                    reflection->GetUInt64(*current, field));
                    }
                    return;
                // This kind covers bytes fields as well as strings.
                case gp::FieldDescriptor::CPPTYPE_STRING:
                    if (field->is_repeated())
                    {
                        targetReflection->ClearField(target, targetField);
                        for (int k = 0; k < reflection->FieldSize(*current, field); ++k)
                        {
                            targetReflection->AddString(target, targetField,
                                                        reflection->GetRepeatedString(*current, field, k));
                        }
                    }
                    else
                    {
                        targetReflection->SetString(target, targetField,
                                                    reflection->GetString(*current, field));
                    }
                    return;
                default:
                    Fail("CProtobufManager: CopyField: Copying of this data type is not supported.");
            }
        }
        // More path elements follow, and only a message has fields to look them up in.
        if (field->cpp_type() != gp::FieldDescriptor::CPPTYPE_MESSAGE)
        {
            Fail("CProtobufManager: CopyField: Can not go deeper, type of the field is not message.");
        }
        if (index < 0)
        {
            // An unset sub-message is its default instance: nothing below it is set.
            if (field->is_repeated())
            {
                return;
            }
            current = &reflection->GetMessage(*current, field);
        }
        else
        {
            // Happens when target has more elements than source: with two stored elements, index 2
            // has no counterpart, so the added element keeps its field unset and no error is
            // raised.
            if (!field->is_repeated() || index >= reflection->FieldSize(*current, field))
            {
                return;
            }
            current = &reflection->GetRepeatedMessage(*current, field, index);
        }
    }
}

std::shared_ptr<gp::Message> MakeSanitizedCopy(const gp::Message& message)
{
    try
    {
        // New creates an empty message of the same concrete type, owned by the shared pointer. If
        // masking throws halfway, the partly masked copy is destroyed with it, and the caller's
        // message is untouched.
        std::shared_ptr<gp::Message> copy(message.New());
        copy->CopyFrom(message);
        CProtobufManager::OverwriteSensitiveFields(copy.get());
        return copy;
    }
    catch (const std::exception&)
    {
        // A copy that cannot be masked is never handed out; the empty pointer
        // tells the caller, and ToSanitizedDebugString prints the failure text.
        return {};
    }
}

std::string ToSanitizedDebugString(const gp::Message& message)
{
    const auto copy = MakeSanitizedCopy(message);
    // The unmasked message is not used as a fallback when the copy is missing.
    return copy ? copy->ShortDebugString() : std::string(SensitiveFieldProtectionFailed);
}
}  // namespace Brix::Common::Protobuf
