/*
 * Spares a test translator from writing out the parts of the interface it does not need. A derived
 * class supplies the text methods, and an unexpected call to a factory or listing method ends in
 * an exception instead of a made-up result.
 */
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/interfaces/Translator.h"

namespace Brix::Testing
{

/// A base for translators of tests that answer texts only: everything but
/// Translate and Format throws std::logic_error, and the mappings map
/// nothing.
class CTranslatorDouble : public Brix::Common::Kernel::ITranslator
{
public:
    void GetAllResourceIDs(std::vector<std::uint64_t>&) override { NotUsed(); }
    std::shared_ptr<Brix::Common::Kernel::ILocalizedStringComparer> CreateStringComparer(
        const std::string&) override
    {
        NotUsed();
    }
    std::shared_ptr<Brix::Common::Kernel::ILocalizedFormatter> CreateFormatter(const std::string&) override
    {
        NotUsed();
    }
    std::shared_ptr<Brix::Common::Kernel::ITimeZoneDatabase> CreateTimeZoneDatabase() override { NotUsed(); }
    std::shared_ptr<Brix::Common::Kernel::IUtf16Buffer> CreateUtf16Buffer(std::uint64_t) override
    {
        NotUsed();
    }
    // Returns false and leaves the identifier untouched, so code that tries a mapping first can go
    // on with the original one.
    bool RemapResourceID(std::uint64_t&) override { return false; }
    bool MapResourceID(std::int32_t, std::uint64_t&) override { return false; }
    void SetNextTranslator(const std::shared_ptr<ITranslator>&) override { NotUsed(); }

private:
    // Because of [[noreturn]], the methods above that promise a pointer need no return statement
    // after calling this.
    [[noreturn]] static void NotUsed() { throw std::logic_error("not used by this test"); }
};

}  // namespace Brix::Testing
