#include "kernel/modhost/standin/StandInModules.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/modhost/ModuleFile.h"
#include "kernel/modhost/standin/StandInConfigEngine.h"
#include "kernel/modhost/standin/StandInPushBackend.h"
#include "kernel/modhost/standin/StandInTlsModule.h"
#include "kernel/modhost/standin/StandInTranslator.h"

namespace Brix::Kernel::ModuleHost::StandIn
{
namespace
{

constexpr std::uint32_t kModuleInformation = 3022;
constexpr std::uint32_t kLoadRecord = 3038;
constexpr std::size_t kLoadRecordSize = 104;
constexpr std::uint32_t kTakeOver = 60001;
constexpr std::uint32_t kStillCurrent = 60006;
constexpr std::uint32_t kUpdateFinished = 60008;
constexpr std::size_t kNoticeHeaderSize = 16;

struct Notices
{
    std::mutex mutex;
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> received;
};

Notices& State()
{
    static Notices notices;
    return notices;
}

// A zero word means the caller does not want this output, so it is skipped. T fixes how many bytes
// are written and must match the caller's variable.
template <typename T>
void Store(NativeWord out, T value)
{
    if (out != 0)
    {
        *reinterpret_cast<T*>(out) = value;
    }
}

std::uint32_t PlainEntry(std::uint32_t command, NativeWord a1, NativeWord a2, NativeWord a3, NativeWord a4,
                         NativeWord a5, NativeWord a6, NativeWord a7)
{
    return AnswerCommonCommand(command, a1, a2, a3, a4, a5, a6, a7);
}

}  // namespace

EntryFunction EntryForModule(const std::string& name)
{
    if (name == "translator")
    {
        return &TranslatorEntry;
    }
    if (name == "pushback")
    {
        return &PushBackendEntry;
    }
    if (name == "tlsmodule")
    {
        return &TlsModuleEntry;
    }
    if (name == "confeng")
    {
        return &ConfigEngineEntry;
    }
    if (name == "loader")
    {
        return &PlainEntry;
    }
    return nullptr;
}

std::uint32_t AnswerCommonCommand(std::uint32_t command, NativeWord a1, NativeWord a2, NativeWord a3,
                                  NativeWord a4, NativeWord a5, NativeWord a6, NativeWord a7)
{
    const auto* image = reinterpret_cast<const ModuleImage*>(a1);
    switch (command)
    {
        case kModuleInformation:
        {
            if (image == nullptr)
            {
                return kStatusNotHandled;
            }
            // Static, because the caller keeps a pointer to this text after the call returns. The
            // version pointer below is borrowed from the image in the same way and lives no longer
            // than the image's string.
            static const char16_t kType[] = u"stand-in";
            Store(a2, image->version.c_str());
            Store(a3, image->build);
            Store(a4, image->build);
            Store(a5, std::uint32_t{0});
            Store(a6, std::uint32_t{0});
            Store(a7, static_cast<const char16_t*>(kType));
            return 0;
        }
        case kLoadRecord:
        {
            // The record names the module and where its verified image lies.
            if (image == nullptr || a2 == 0 || a3 < kLoadRecordSize)
            {
                return kStatusNotHandled;
            }
            auto* record = reinterpret_cast<char*>(a2);
            std::memset(record, 0, kLoadRecordSize);
            const auto used = static_cast<std::uint32_t>(kLoadRecordSize);
            // Within the zeroed 104 bytes, the size goes to offset 20 and the text to offset 44.
            // That leaves 60 bytes, so snprintf cuts a longer text to 59 characters and a
            // terminator.
            std::memcpy(record + 20, &used, sizeof(used));
            std::snprintf(record + 44, kLoadRecordSize - 44, "%s build %u at %p", image->name.c_str(),
                          image->build, static_cast<const void*>(image->code.data()));
            return 0;
        }
        case kTakeOver:
        case kStillCurrent:
            return 0;
        case kUpdateFinished:
        {
            // The count sits at offset 12 and the 32-bit numbers start at offset 16: a notice with
            // 3 numbers spans 16 + 12 = 28 bytes.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(a2);
            std::uint32_t count = 0;
            std::memcpy(&count, bytes + 12, sizeof(count));
            std::vector<std::uint32_t> numbers(count);
            std::memcpy(numbers.data(), bytes + kNoticeHeaderSize, count * sizeof(std::uint32_t));
            // Taken after the numbers are copied, so the lock covers just the append.
            std::lock_guard lock(State().mutex);
            State().received.emplace_back(image == nullptr ? std::string() : image->name, std::move(numbers));
            return 0;
        }
        default:
            return kStatusNotHandled;
    }
}

std::vector<std::pair<std::string, std::vector<std::uint32_t>>> UpdateNotices()
{
    std::lock_guard lock(State().mutex);
    return State().received;
}

void ClearUpdateNotices()
{
    std::lock_guard lock(State().mutex);
    State().received.clear();
}

}  // namespace Brix::Kernel::ModuleHost::StandIn
