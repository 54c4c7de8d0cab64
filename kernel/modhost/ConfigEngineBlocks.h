#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/modhost/NativeModule.h"

namespace Brix::Kernel::ModuleHost
{

/// Commands of the configuration engine.
inline constexpr std::uint32_t kConfengInit = 21500;
inline constexpr std::uint32_t kConfengRpcCall = 21504;
inline constexpr std::uint32_t kConfengRegisterCallback = 21506;
inline constexpr std::uint32_t kConfengUnregisterCallback = 21507;
inline constexpr std::uint32_t kConfengReleaseResource = 21512;
inline constexpr std::uint32_t kConfengLoadResource = 21513;
inline constexpr std::uint32_t kConfengPolicyConvert = 21520;
inline constexpr std::uint32_t kConfengPolicyMerge = 21521;
inline constexpr std::uint32_t kConfengPolicyFill = 21522;
inline constexpr std::uint32_t kConfengApplyPolicy = 21524;
inline constexpr std::uint32_t kConfengExport = 21525;

/// The host service through which the engine reports a transaction step.
inline constexpr std::uint32_t kTransactionNoticeService = 2701;

/// The kinds of step the engine reports.
enum TransactionStep : std::uint32_t
{
    kStepRead = 0,
    kStepWrite = 1,
    /// A step that works on its input alone (conversions, processing).
    kStepStateless = 2,
    kStepOpen = 3,
    kStepCommit = 4,
    kStepClose = 5,
};

/// What the configuration engine is given at its initialisation.
struct ConfigEngineSetup
{
    std::string directory;
    std::string productTag = "brix";
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
};

/// A text record that a module fills: up to 15 bytes inline, longer texts in
/// memory from `allocator`, which the host hands back to its `Free`. 40
/// bytes.
struct ModuleText
{
    static constexpr std::uint64_t kInlineCapacity = 15;

    union
    {
        char inlineText[16];
        char* text;
    };
    std::uint64_t length = 0;
    std::uint64_t capacity = kInlineCapacity;
    const AllocatorTable* allocator = HostAllocatorTable();

    ModuleText() : inlineText{} {}
    /// Gives memory the module took back to the allocator table.
    ~ModuleText() { Release(); }
    ModuleText(const ModuleText&) = delete;
    ModuleText& operator=(const ModuleText&) = delete;

    const char* Data() const { return capacity > kInlineCapacity ? text : inlineText; }
    /// The text as the module left it.
    std::string Copy() const { return std::string(Data(), length); }
    /// Gives long-text memory back and leaves the record empty.
    void Release();
    /// Stores `value` the way a module does, taking memory from `allocator`
    /// when it does not fit inline. Returns false when none can be had.
    bool Assign(const std::string& value);
};

static_assert(sizeof(ModuleText) == 40);

#pragma pack(push, 1)

/// Registration of the engine's change notification (commands 21506 and
/// 21507). 28 bytes.
struct CallbackRegistrationBlock
{
    std::uint32_t version = 1;
    const char* name = nullptr;
    void* context = nullptr;
    EntryFunction callback = nullptr;
};

/// One JSON-RPC request (command 21504). 32 bytes.
struct ConfigEngineRequestBlock
{
    std::uint32_t version = 2;
    const char* request = nullptr;
    std::uint32_t kind = 0;
    std::uint32_t one = 1;
    ModuleText* answer = nullptr;
    std::uint32_t zero = 0;
};

/// What the engine reports before a transaction step (host service 2701).
struct TransactionNotice
{
    std::uint32_t size = sizeof(TransactionNotice);
    /// "<user>;<rights>", may be absent.
    const char* identity = nullptr;
    /// 0 for a step outside any transaction.
    std::uint64_t transaction = 0;
    /// 3 opens, 5 closes; 0, 1, 2 and 4 are steps of the engine.
    std::uint32_t kind = 0;
};

#pragma pack(pop)

static_assert(sizeof(CallbackRegistrationBlock) == 28);
static_assert(offsetof(CallbackRegistrationBlock, callback) == 20);
static_assert(sizeof(ConfigEngineRequestBlock) == 32);
static_assert(offsetof(ConfigEngineRequestBlock, answer) == 20);
static_assert(offsetof(TransactionNotice, identity) == 4);
static_assert(offsetof(TransactionNotice, transaction) == 12);
static_assert(offsetof(TransactionNotice, kind) == 20);

/// The engine's initialisation (command 21500). 48 bytes.
struct ConfigEngineInitBlock
{
    std::uint64_t version = 1;
    const char* directory = nullptr;
    const char* productTag = nullptr;
    /// Major version << 16 | minor version.
    std::uint32_t productVersion = 0;
    std::uint32_t reserved = 0;
    std::uint32_t one = 1;
    std::uint32_t three = 3;
    std::uint64_t zero = 0;
};

static_assert(sizeof(ConfigEngineInitBlock) == 48);
static_assert(offsetof(ConfigEngineInitBlock, productVersion) == 24);
static_assert(offsetof(ConfigEngineInitBlock, zero) == 40);

}  // namespace Brix::Kernel::ModuleHost
