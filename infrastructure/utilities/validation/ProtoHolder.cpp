/*
 * Adds the context of one validation step to an exception on its way outwards, so that the final
 * exception tells where in a nested message the bad value was.
 */
#include "infrastructure/utilities/validation/ProtoHolder.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "kernel/module/validation/ValidationException.h"

namespace Brix::Common::DataDefinition::Validation
{

// Works on a copy, so `inner` is unchanged, and appends after the entries of inner steps.
CValidationException::CValidationException(const CValidationException& inner, const ProtoHolder& holder)
    : CValidationException(inner)
{
    m_identifiers.push_back(holder.identifier);
    m_indices.push_back(holder.index);
    holder.Set(*this);
    m_descriptions.push_back(holder.description);
    m_paths.emplace_back();
}

void ProtoHolder::Set(CValidationException& exception) const
{
    if (message == nullptr)
        return;
    const auto* descriptor = message->GetDescriptor();
    // The lookup compares with lower-case names, so a `fieldName` containing capitals is not found
    // and the message's name is used instead.
    if (const auto* field = descriptor->FindFieldByLowercaseName(fieldName))
        exception.AddProtocolName(field->name());
    else if (fieldName == "__?__")
        exception.AddProtocolName({});
    else
        exception.AddProtocolName(descriptor->name());
}

}  // namespace Brix::Common::DataDefinition::Validation
