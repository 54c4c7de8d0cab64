#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace Brix::Kernel::ModuleHost
{

/// One word-sized argument of a call between the server and a native module.
using NativeWord = std::uintptr_t;

/// A pointer or an integer as one word-sized argument.
template <typename T>
NativeWord ToNativeWord(T value)
{
    if constexpr (std::is_pointer_v<T>)
    {
        return reinterpret_cast<NativeWord>(value);
    }
    else
    {
        return static_cast<NativeWord>(value);
    }
}

/// The one entry function of the loader and of every module: a command
/// number and up to seven word-sized arguments; 0 is success.
using EntryFunction = std::uint32_t (*)(std::uint32_t command, NativeWord, NativeWord, NativeWord, NativeWord,
                                        NativeWord, NativeWord, NativeWord);

/// Numbers of the updatable native modules.
inline constexpr std::uint32_t kModuleLoader = 1;
inline constexpr std::uint32_t kModuleTranslator = 18;
inline constexpr std::uint32_t kModulePushBackend = 25;
inline constexpr std::uint32_t kModuleConfigEngine = 40;
inline constexpr std::uint32_t kModuleTls = 46;

/// A command the callee does not handle.
inline constexpr std::uint32_t kStatusNotHandled = 7000;
/// No module or no entry function: the host answers without a call.
inline constexpr std::uint32_t kStatusModuleMissing = 7015;

/// A byte range handed to a callback: pointer and length.
struct NativeByteRange
{
    const char* data;
    std::size_t length;
};

/// A zero-terminated UTF-16 text as UTF-8 (surrogate pairs combined).
std::string Utf16ToUtf8(const char16_t* text);

/// Memory the host lends to a module that returns data of its own size.
/// The host frees what a module allocated through `free`.
struct AllocatorTable
{
    NativeWord first;
    void* (*alloc)(std::size_t size);
    void (*free)(void* pointer);
    NativeWord last;
};

/// The host's allocator table: non-throwing allocation, none on failure.
const AllocatorTable* HostAllocatorTable();

/// A text record of 16-bit units that a module fills: up to 7 units inline,
/// longer texts in memory from the allocator table. 40 bytes.
struct ModuleWideText
{
    union
    {
        char16_t inlineUnits[8];
        char16_t* units;
    };
    std::uint64_t length = 0;
    std::uint64_t capacity = 7;
    const AllocatorTable* allocator = HostAllocatorTable();

    ModuleWideText() : inlineUnits{} {}
    ~ModuleWideText();
    ModuleWideText(const ModuleWideText&) = delete;
    ModuleWideText& operator=(const ModuleWideText&) = delete;

    const char16_t* Data() const { return capacity > 7 ? units : inlineUnits; }
    /// Stores `text` the way a module does, taking memory from `allocator`
    /// when it does not fit inline. Returns false when none can be had.
    bool Assign(const std::u16string& text);
};

static_assert(sizeof(ModuleWideText) == 40);

}  // namespace Brix::Kernel::ModuleHost
