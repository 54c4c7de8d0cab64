/*
 * Fills a per-identifier cache of translated texts by asking the translator once for each
 * language, in the order of the language list.
 */
#include "database/etl/operators/BRIXTranslator.h"

#include "kernel/interfaces/Translator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CBRIXTranslator::CBRIXTranslator(std::shared_ptr<Brix::Common::Kernel::ITranslator> source,
                                 std::vector<std::string> languageNames)
    : translator(std::move(source)), languages(std::move(languageNames))
{
}

void CBRIXTranslator::LoadTranslations(std::int64_t resourceId)
{
    // The container is a multimap, so without this test a second call would add a duplicate of
    // each language's entry.
    if (texts.count(resourceId) != 0)
        return;
    for (std::uint64_t index = 0; index < languages.size(); ++index)
        texts.emplace(resourceId,
                      std::make_pair(index, translator->Translate(static_cast<std::uint64_t>(resourceId),
                                                                  languages[index])));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
