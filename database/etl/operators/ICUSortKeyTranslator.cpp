/*
 * Prepares one collation per language, plus the buffers that sort keys are built in, so that users
 * need not create them per value. Each language gets its list position as index and one bit of a
 * 64-bit set.
 */
#include "database/etl/operators/ICUSortKeyTranslator.h"

#include <stdexcept>

#include "kernel/interfaces/LocalizedStringComparer.h"
#include "kernel/interfaces/Translator.h"
#include "kernel/interfaces/Utf16Buffer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CLang::CLang(Brix::Common::Kernel::ITranslator& translator, std::string name, std::int32_t position,
             std::uint64_t bit)
    : language(std::move(name)),
      index(position),
      mask(bit),
      comparer(translator.CreateStringComparer(language))
{
    // Digit runs compare by their numeric value, so "item2" sorts before "item10".
    comparer->SetNumericCollation(true);
}

// Members are initialized in declaration order, so textBuffer can use translator only because it
// is declared after it.
CICUSortKeyTranslator::CICUSortKeyTranslator(std::shared_ptr<Brix::Common::Kernel::ITranslator> source,
                                             std::vector<std::string> languageNames, bool useFlag)
    : translator(std::move(source)),
      languages(std::move(languageNames)),
      keyBuffer(kKeyBufferSize, 0),
      textBuffer(translator->CreateUtf16Buffer(kKeyBufferSize)),
      flag(useFlag)
{
    // A language set is a 64-bit mask.
    if (languages.size() > 64)
        throw std::runtime_error("CICUSortKeyTranslator: more than 64 languages");
    // Position 3 gets the mask 8. The size check above keeps the shift below 64, beyond which it
    // would be undefined.
    for (std::size_t position = 0; position < languages.size(); ++position)
        languageObjects.push_back(std::make_shared<CLang>(*translator, languages[position],
                                                          static_cast<std::int32_t>(position),
                                                          std::uint64_t{1} << position));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
