/*
 * Answers the translator interface with fixed neutral values: empty strings for texts, false for
 * mappings and null for the objects it is asked to create. It keeps no state, so one instance can
 * serve a whole kernel.
 */
#pragma once
// A translator resource that knows no texts, for kernels whose modules only
// hold the translator.
#include "kernel/interfaces/Translator.h"

namespace Brix::Testing
{

class CNoTranslator : public Brix::Common::Kernel::ITranslatorResource
{
public:
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::Translator;
    }
    std::string Translate(std::uint64_t, const std::string&) override { return std::string(); }
    std::string Format(std::uint64_t, const std::string&, const std::vector<FormatParameter>&) override
    {
        return std::string();
    }
    // Leaves the caller's vector as it was.
    void GetAllResourceIDs(std::vector<std::uint64_t>&) override {}
    std::shared_ptr<Brix::Common::Kernel::ILocalizedStringComparer> CreateStringComparer(
        const std::string&) override
    {
        // Null here and in the factories below, so a module that really uses such an object cannot
        // run with this translator.
        return nullptr;
    }
    std::shared_ptr<Brix::Common::Kernel::ILocalizedFormatter> CreateFormatter(const std::string&) override
    {
        return nullptr;
    }
    std::shared_ptr<Brix::Common::Kernel::ITimeZoneDatabase> CreateTimeZoneDatabase() override
    {
        return nullptr;
    }
    std::shared_ptr<Brix::Common::Kernel::IUtf16Buffer> CreateUtf16Buffer(std::uint64_t) override
    {
        return nullptr;
    }
    // False, with the identifier left unchanged.
    bool RemapResourceID(std::uint64_t&) override { return false; }
    bool MapResourceID(std::int32_t, std::uint64_t&) override { return false; }
    // The next translator is dropped, so no lookup is passed on.
    void SetNextTranslator(const std::shared_ptr<Brix::Common::Kernel::ITranslator>&) override {}
};

}  // namespace Brix::Testing
