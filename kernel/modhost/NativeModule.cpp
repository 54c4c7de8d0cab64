/*
 * Supports the exchange of memory and UTF-16 text between the host and native modules. The host
 * lends its C heap as a table of functions, and a text record draws on that table once a text
 * exceeds seven units. A capacity above 7 marks that the record's union holds a heap pointer, and
 * assignment and destruction both rely on that mark.
 */
#include "kernel/modhost/NativeModule.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace Brix::Kernel::ModuleHost
{
namespace
{

void* HostAlloc(std::size_t size)
{
    return std::malloc(size);
}

void HostFree(void* pointer)
{
    std::free(pointer);
}

const AllocatorTable kHostAllocator{0, &HostAlloc, &HostFree, 0};

}  // namespace

const AllocatorTable* HostAllocatorTable()
{
    return &kHostAllocator;
}

std::string Utf16ToUtf8(const char16_t* text)
{
    std::string out;
    for (; *text != u'\0'; ++text)
    {
        std::uint32_t unit = *text;
        if (unit >= 0xD800 && unit <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
        {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Looking at text[1]
            // stays in bounds, since it is at worst the terminating zero.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        if (unit < 0x80)
        {
            out += static_cast<char>(unit);
            continue;
        }
        const int extra = unit < 0x800 ? 1 : unit < 0x10000 ? 2 : 3;
        static constexpr std::array<unsigned char, 4> kLead{0, 0xC0, 0xE0, 0xF0};
        // For 0x20AC, extra is 2: the lead byte is E2, and the loop adds 82 and AC.
        out += static_cast<char>(kLead[extra] | (unit >> (6 * extra)));
        for (int i = extra - 1; i >= 0; --i)
        {
            out += static_cast<char>(0x80 | ((unit >> (6 * i)) & 0x3F));
        }
    }
    return out;
}

ModuleWideText::~ModuleWideText()
{
    if (capacity > 7 && allocator != nullptr)
    {
        allocator->free(units);
    }
}

bool ModuleWideText::Assign(const std::u16string& text)
{
    if (text.size() <= 7)
    {
        // Must come before the memset, which overwrites the heap pointer in the shared union.
        if (capacity > 7)
        {
            allocator->free(units);
        }
        std::memset(inlineUnits, 0, sizeof(inlineUnits));
        std::memcpy(inlineUnits, text.data(), text.size() * sizeof(char16_t));
        capacity = 7;
        length = text.size();
        return true;
    }
    // The new memory is taken before the old is freed, so a failure leaves the previous text
    // intact.
    auto* memory = static_cast<char16_t*>(allocator->alloc((text.size() + 1) * sizeof(char16_t)));
    if (memory == nullptr)
    {
        return false;
    }
    std::memcpy(memory, text.data(), text.size() * sizeof(char16_t));
    memory[text.size()] = u'\0';
    if (capacity > 7)
    {
        allocator->free(units);
    }
    units = memory;
    capacity = text.size();
    length = text.size();
    return true;
}

}  // namespace Brix::Kernel::ModuleHost
