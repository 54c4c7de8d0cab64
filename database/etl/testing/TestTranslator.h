/*
 * Implements the kernel's translator interface for tests: fixed text for translations, real
 * comparers and buffers, and stubs that leave their arguments untouched.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/interfaces/Translator.h"

namespace Brix::Testing
{

/// The translator module's collators and UTF-16 buffers, and the text
/// "<id> in <language>" for every identifier; counts its translations.
class CTestTranslator final : public Brix::Common::Kernel::ITranslator
{
public:
    std::string Translate(std::uint64_t id, const std::string& language) override;
    std::string Format(std::uint64_t, const std::string&, const std::vector<FormatParameter>&) override;
    // Adds nothing, so the caller's vector keeps what it held.
    void GetAllResourceIDs(std::vector<std::uint64_t>&) override {}
    std::shared_ptr<Brix::Common::Kernel::ILocalizedStringComparer> CreateStringComparer(
        const std::string& locale) override;
    std::shared_ptr<Brix::Common::Kernel::ILocalizedFormatter> CreateFormatter(const std::string&) override;
    std::shared_ptr<Brix::Common::Kernel::ITimeZoneDatabase> CreateTimeZoneDatabase() override;
    std::shared_ptr<Brix::Common::Kernel::IUtf16Buffer> CreateUtf16Buffer(std::uint64_t capacity) override;
    // Returns false with the identifier unchanged, as does MapResourceID.
    bool RemapResourceID(std::uint64_t&) override { return false; }
    bool MapResourceID(std::int32_t, std::uint64_t&) override { return false; }
    // Drops the translator it is given: no chain forms.
    void SetNextTranslator(const std::shared_ptr<ITranslator>&) override {}

    // Raised by Translate alone, before the text is built. A plain int without a lock, so
    // concurrent translations would need one.
    int translations = 0;
};

}  // namespace Brix::Testing
