/*
 * Manages the storage of a text record whose inline bytes and heap pointer share the same space,
 * with the capacity telling which one is valid.
 */
#include "kernel/modhost/ConfigEngineBlocks.h"

#include <cstring>

namespace Brix::Kernel::ModuleHost
{

void ModuleText::Release()
{
    // Resetting the capacity below makes a second Release free nothing.
    if (capacity > kInlineCapacity && allocator != nullptr)
    {
        allocator->free(text);
    }
    std::memset(inlineText, 0, sizeof(inlineText));
    length = 0;
    capacity = kInlineCapacity;
}

bool ModuleText::Assign(const std::string& value)
{
    Release();
    if (value.size() <= kInlineCapacity)
    {
        std::memcpy(inlineText, value.data(), value.size());
        inlineText[value.size()] = '\0';
        length = value.size();
        return true;
    }
    // A 16-byte text takes 17 bytes with its terminator. On failure the record stays empty.
    auto* memory = static_cast<char*>(allocator->alloc(value.size() + 1));
    if (memory == nullptr)
    {
        return false;
    }
    std::memcpy(memory, value.data(), value.size());
    memory[value.size()] = '\0';
    text = memory;
    length = value.size();
    capacity = value.size();
    return true;
}

}  // namespace Brix::Kernel::ModuleHost
