#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

/// A named comparison of two objects and whether they should be equal.
struct EqualityCase
{
    std::string name;
    std::function<std::pair<bool, bool>()> compare;  // {a.IsEqual(b), b.IsEqual(a)}
    bool equal;
};

/// Two objects of class M, each filled by its own function, compared both ways.
template <class M>
std::function<std::pair<bool, bool>()> Pair(std::function<void(M&)> fillA, std::function<void(M&)> fillB)
{
    return [=] { return CompareFrozen<M, M>(fillA, fillB); };
}

/// Checks every case in both directions, naming the case on failure.
inline void RunEqualityCases(const std::vector<EqualityCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [forward, backward] = c.compare();
        EXPECT_EQ(forward, c.equal);
        EXPECT_EQ(backward, c.equal);
    }
}

}  // namespace Brix::Testing
