// libFuzzer target: the DER decoder over arbitrary bytes, parsed whole and on
// demand, every element walked (children, content, encoding, the value
// conversions), the outermost element read as an algorithm identifier, and a
// changed tree encoded again and read back.
#include "pki/crypto/AlgorithmIdentifier.h"
#include "pki/crypto/Asn1.h"
#include "pki/crypto/Asn1Conversions.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

using namespace Brix::Pki;

namespace
{

void Visit(ASN1& element)
{
    element.GetContent();
    element.GetEncoded();
    int32_t integer = 0;
    element.GetInteger(&integer);
    char text[64];
    size_t size = sizeof text;
    OidToText(element, text, &size);
    wchar_t* wide = nullptr;
    if (OidToWideString(element, &wide))
        free(wide);
    int64_t seconds = 0;
    Asn1TimeToUnixSeconds(element, &seconds);
}

// Walks the tree without recursion, decoding each level on demand.
void Walk(ASN1& root)
{
    struct Item
    {
        ASN1* element;
        int depth;
    };
    std::vector<Item> pending{{&root, 0}};
    size_t visited = 0;
    while (!pending.empty() && visited < 100000)
    {
        const Item item = pending.back();
        pending.pop_back();
        ++visited;
        Visit(*item.element);
        if (item.depth >= 2000)
            continue;
        const int64_t count = item.element->GetChildCount();
        for (int64_t i = 0; i < count; ++i)
            if (item.element->IsValidIndex(i))
                pending.push_back({item.element->GetChild(i), item.depth + 1});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteArray input;
    if (size == 0 || !input.Assign(static_cast<int64_t>(size), data))
        return 0;
    for (bool recursive : {false, true})
    {
        CountedPtr<ASN1> root = ASN1::Create(input, recursive);
        if (!root)
            continue;
        Walk(*root);
        AlgorithmIdentifier::Create(*root);

        ASN1 changed(*root);
        const int64_t before = changed.GetChildCount();
        if (changed.IsConstructed() && changed.AddChild(ASN1(0x02, input)))
        {
            CountedPtr<ASN1> reread = ASN1::Create(changed.GetEncoded(), false);
            if (!reread || reread->GetChildCount() != before + 1)
                abort();
        }
    }
    return 0;
}
