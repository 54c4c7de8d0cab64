/*
 * Serves a small fixed table of texts in two languages through the translator's commands.
 * TranslatorEntry decodes the argument words for each command, and GetString and GetAllIds do the
 * longer lookups. The tables are constant and nothing is remembered between calls, so no locking
 * is needed. Results go into storage or through an allocator that the caller supplies.
 */
#include "kernel/modhost/standin/StandInTranslator.h"
#include "kernel/modhost/standin/StandInModules.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace Brix::Kernel::ModuleHost::StandIn
{
namespace
{

constexpr std::uint32_t kMoreData = 18002;
constexpr std::uint32_t kResourceNotFound = 18003;
constexpr std::uint32_t kNotSupportedLocale = 18006;
constexpr std::uint32_t kGetSupportedLangs = 18009;
constexpr std::uint32_t kQuery = 18014;
constexpr std::uint32_t kGetString2 = 18017;
constexpr std::uint32_t kGetAllStrIds = 18018;
constexpr std::uint32_t kOutOfMemory = 18010;
constexpr std::uint32_t kUnknownParameter = 18011;
constexpr std::uint32_t kChangedParameter = 7;
/// The answer to the changed-texts query: the texts' revision.
constexpr std::uint32_t kTextsRevision = 3;

struct Text
{
    std::uint32_t id;
    std::uint16_t language;
    const char16_t* text;
};

constexpr std::array<Text, 4> kTexts{{
    {1, kLanguageEnglish, u"Server started"},
    {1, kLanguageGerman, u"Server gestartet"},
    {2, kLanguageEnglish, u"Ok"},
    {2, kLanguageGerman, u"Ok"},
}};
constexpr std::array<std::uint16_t, 2> kLanguages{kLanguageGerman, kLanguageEnglish};

template <typename T>
T As(NativeWord word)
{
    return reinterpret_cast<T>(word);
}

std::uint32_t GetString(std::uint32_t id, std::uint16_t language, ModuleWideText* out)
{
    // Tells a missing translation from a missing text: id 2 in a third language ends with 18006,
    // while id 3 ends with 18003.
    bool known = false;
    for (const auto& entry : kTexts)
    {
        if (entry.id != id)
        {
            continue;
        }
        known = true;
        if (entry.language == language)
        {
            return out->Assign(entry.text) ? 0 : kOutOfMemory;
        }
    }
    return known ? kNotSupportedLocale : kResourceNotFound;
}

std::uint32_t GetAllIds(NativeWord replyWord)
{
    // The caller's memory is read through this layout, so field order and widths must stay as they
    // are. The caller fills in the allocator beforehand.
    struct Reply
    {
        std::uint32_t* ids;
        std::uint64_t count;
        std::uint64_t reserved;
        const AllocatorTable* allocator;
    };
    auto* reply = As<Reply*>(replyWord);
    // Written by hand, so it must be kept in step with the ids in kTexts.
    constexpr std::array<std::uint32_t, 2> kIds{1, 2};
    // Allocated with the caller's table because the array outlives this call and passes to the
    // caller.
    reply->ids = static_cast<std::uint32_t*>(reply->allocator->alloc(sizeof(kIds)));
    if (reply->ids == nullptr)
    {
        return kOutOfMemory;
    }
    std::memcpy(reply->ids, kIds.data(), sizeof(kIds));
    reply->count = kIds.size();
    return 0;
}

}  // namespace

std::uint32_t TranslatorEntry(std::uint32_t command, NativeWord a1, NativeWord a2, NativeWord a3,
                              NativeWord a4, NativeWord a5, NativeWord a6, NativeWord a7)
{
    switch (command)
    {
        case kGetString2:
            return GetString(static_cast<std::uint32_t>(a1), static_cast<std::uint16_t>(a2),
                             As<ModuleWideText*>(a4));
        case kGetAllStrIds:
            return GetAllIds(a1);
        case kGetSupportedLangs:
        {
            auto* count = As<std::uint64_t*>(a2);
            // Meant for two calls: a null buffer yields count 2 and 18002, then a buffer for at
            // least 2 entries is filled.
            if (a1 == 0)
            {
                *count = kLanguages.size();
                return kMoreData;
            }
            // The count is in languages, not bytes. With a count of 1 nothing is copied and the
            // count stays 1.
            if (*count < kLanguages.size())
            {
                return kMoreData;
            }
            std::memcpy(As<std::uint16_t*>(a1), kLanguages.data(), sizeof(kLanguages));
            *count = kLanguages.size();
            return 0;
        }
        case kQuery:
            if (a1 != kChangedParameter)
            {
                return kUnknownParameter;
            }
            *As<std::uint32_t*>(a3) = kTextsRevision;
            return 0;
        default:
            return AnswerCommonCommand(command, a1, a2, a3, a4, a5, a6, a7);
    }
}

}  // namespace Brix::Kernel::ModuleHost::StandIn
