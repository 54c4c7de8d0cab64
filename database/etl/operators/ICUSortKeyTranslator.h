#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/resource/ETLResource.h"

namespace Brix::Common::Kernel
{
class ILocalizedStringComparer;
class ITranslator;
class IUtf16Buffer;
}  // namespace Brix::Common::Kernel

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// One language of the sort-key translator: its name, position, bit in a
/// language set and its collation with numeric ordering.
struct CLang
{
    CLang(Brix::Common::Kernel::ITranslator& translator, std::string name, std::int32_t position,
          std::uint64_t bit);

    std::string language;
    std::int32_t index;
    std::uint64_t mask;
    std::shared_ptr<Brix::Common::Kernel::ILocalizedStringComparer> comparer;
};

/// The "compare" resource of a plan run: a collation per language and the
/// one text and sort-key buffer that its users share, one key at a time.
class CICUSortKeyTranslator final : public CETLResource
{
public:
    static constexpr std::int32_t kKeyBufferSize = 1024;

    CICUSortKeyTranslator(std::shared_ptr<Brix::Common::Kernel::ITranslator> translator,
                          std::vector<std::string> languageNames, bool flag = false);

    std::vector<std::shared_ptr<CLang>> languageObjects;
    std::shared_ptr<Brix::Common::Kernel::ITranslator> translator;
    std::vector<std::string> languages;
    std::vector<std::uint8_t> keyBuffer;
    std::int64_t workingValue = 0;
    std::int32_t keyLength = 0;
    std::shared_ptr<Brix::Common::Kernel::IUtf16Buffer> textBuffer;
    bool flag = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
