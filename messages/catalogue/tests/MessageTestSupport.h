#pragma once

#include <string>
#include <utility>

#include "DataDefinition/Common/uuid_protobuf.pb.h"

// Helpers that the catalogue's behaviour tests share.
namespace Brix::Testing
{

inline Brix::Common::DataDefinition::Common::Uuid MakeUuid(const std::string& text)
{
    Brix::Common::DataDefinition::Common::Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

/// A fill that leaves the object as it was made.
template <class M>
void Nothing(M&)
{
}

/// An object of class A and one of class B, each filled by its own function
/// and then frozen, compared both ways: {a.IsEqual(b), b.IsEqual(a)}.
template <class A, class B, class FillA, class FillB>
std::pair<bool, bool> CompareFrozen(const FillA& fillA, const FillB& fillB)
{
    A a;
    B b;
    fillA(a);
    fillB(b);
    a.SetReadOnly();
    b.SetReadOnly();
    const bool ab = a.IsEqual(b);
    return {ab, b.IsEqual(a)};
}

}  // namespace Brix::Testing
