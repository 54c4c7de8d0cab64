/*
 * Compares two protobuf messages by reflection, without knowing their generated classes. The
 * public function first settles that the types match, then walks the declared fields and hands
 * each value, or each element of a repeated field, to a helper that picks the typed getter. For
 * nested messages the helper calls the public function again, so every level gets the same type
 * check. The first difference ends the comparison.
 */
#include "infrastructure/protobuf/ProtoMessageEquals.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <string>

namespace Brix::Common::Protobuf
{
namespace
{
namespace gp = google::protobuf;

// Compares element index (or the singular value when index < 0) of field fa of
// a with field fb of b; both fields have the same type.
bool ValuesEqual(const gp::Message& a, const gp::FieldDescriptor* fa, const gp::Message& b,
                 const gp::FieldDescriptor* fb, int index)
{
    const gp::Reflection* ra = a.GetReflection();
    const gp::Reflection* rb = b.GetReflection();
    const bool repeated = index >= 0;
    switch (fa->cpp_type())
    {
        case gp::FieldDescriptor::CPPTYPE_INT32:
            return repeated ? ra->GetRepeatedInt32(a, fa, index) == rb->GetRepeatedInt32(b, fb, index)
                            : ra->GetInt32(a, fa) == rb->GetInt32(b, fb);
        case gp::FieldDescriptor::CPPTYPE_INT64:
            return repeated ? ra->GetRepeatedInt64(a, fa, index) == rb->GetRepeatedInt64(b, fb, index)
                            : ra->GetInt64(a, fa) == rb->GetInt64(b, fb);
        case gp::FieldDescriptor::CPPTYPE_UINT32:
            return repeated ? ra->GetRepeatedUInt32(a, fa, index) == rb->GetRepeatedUInt32(b, fb, index)
                            : ra->GetUInt32(a, fa) == rb->GetUInt32(b, fb);
        case gp::FieldDescriptor::CPPTYPE_UINT64:
            return repeated ? ra->GetRepeatedUInt64(a, fa, index) == rb->GetRepeatedUInt64(b, fb, index)
                            : ra->GetUInt64(a, fa) == rb->GetUInt64(b, fb);
        case gp::FieldDescriptor::CPPTYPE_DOUBLE:
            return repeated ? ra->GetRepeatedDouble(a, fa, index) == rb->GetRepeatedDouble(b, fb, index)
                            : ra->GetDouble(a, fa) == rb->GetDouble(b, fb);
        case gp::FieldDescriptor::CPPTYPE_FLOAT:
            return repeated ? ra->GetRepeatedFloat(a, fa, index) == rb->GetRepeatedFloat(b, fb, index)
                            : ra->GetFloat(a, fa) == rb->GetFloat(b, fb);
        case gp::FieldDescriptor::CPPTYPE_BOOL:
            return repeated ? ra->GetRepeatedBool(a, fa, index) == rb->GetRepeatedBool(b, fb, index)
                            : ra->GetBool(a, fa) == rb->GetBool(b, fb);
        case gp::FieldDescriptor::CPPTYPE_ENUM:
            // Enums compare by number, which works even when the two enum descriptors come from
            // different pools.
            return repeated ? ra->GetRepeatedEnumValue(a, fa, index) == rb->GetRepeatedEnumValue(b, fb, index)
                            : ra->GetEnumValue(a, fa) == rb->GetEnumValue(b, fb);
        case gp::FieldDescriptor::CPPTYPE_STRING:
        {
            // The getters may return a reference to the field's own string or fill the scratch
            // string and return that. Both scratch strings must therefore outlive the comparison,
            // and the two sides cannot share one.
            std::string scratchA;
            std::string scratchB;
            const std::string& va = repeated ? ra->GetRepeatedStringReference(a, fa, index, &scratchA)
                                             : ra->GetStringReference(a, fa, &scratchA);
            const std::string& vb = repeated ? rb->GetRepeatedStringReference(b, fb, index, &scratchB)
                                             : rb->GetStringReference(b, fb, &scratchB);
            return va == vb;
        }
        case gp::FieldDescriptor::CPPTYPE_MESSAGE:
            // The getter for a singular field returns the default instance when the sub-message is
            // unset, so presence is lost here: an unset sub-message and a set but empty one go
            // into the recursion looking alike.
            return repeated ? ProtoMessageEquals(ra->GetRepeatedMessage(a, fa, index),
                                                 rb->GetRepeatedMessage(b, fb, index))
                            : ProtoMessageEquals(ra->GetMessage(a, fa), rb->GetMessage(b, fb));
    }
    // Reached only for a value kind without a case above; such values count as different.
    return false;
}
}  // namespace

bool ProtoMessageEquals(const gp::Message& a, const gp::Message& b)
{
    const gp::Descriptor* da = a.GetDescriptor();
    const gp::Descriptor* db = b.GetDescriptor();
    // Different short names settle the matter at once. Equal ones still need the full name check
    // below, unless both messages share one descriptor.
    if (da->name() != db->name())
    {
        return false;
    }
    // Types that share a short name but not their package are different types;
    // reading one with the other's field descriptors is not possible.
    if (da != db && da->full_name() != db->full_name())
    {
        return false;
    }
    // Only fields declared in the type of a are walked. Extensions and unknown fields are not
    // among them and do not influence the result.
    for (int i = 0; i < da->field_count(); ++i)
    {
        const gp::FieldDescriptor* fa = da->field(i);
        if (fa->type() == gp::FieldDescriptor::TYPE_GROUP)
        {
            continue;
        }
        // The same type from another descriptor pool: match the field by number.
        const gp::FieldDescriptor* fb = da == db ? fa : db->FindFieldByNumber(fa->number());
        // Reflection getters abort the process when the field has another type or is singular
        // instead of repeated, so a mismatch must end here, before a value is read. The declared
        // type is compared, not just the C++ type: an int32 and a sint32 field with the same
        // number count as different.
        if (fb == nullptr || fb->type() != fa->type() || fb->is_repeated() != fa->is_repeated())
        {
            return false;
        }
        if (fa->is_repeated())
        {
            // Sizes are compared first because the loop uses one index for both sides; with 3
            // elements against 2, index 2 would be out of range in b.
            const int count = a.GetReflection()->FieldSize(a, fa);
            if (count != b.GetReflection()->FieldSize(b, fb))
            {
                return false;
            }
            for (int k = 0; k < count; ++k)
            {
                if (!ValuesEqual(a, fa, b, fb, k))
                {
                    return false;
                }
            }
        }
        else if (!ValuesEqual(a, fa, b, fb, -1))
        {
            return false;
        }
    }
    return true;
}
}  // namespace Brix::Common::Protobuf
