#include "kernel/modhost/NativeModule.h"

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
