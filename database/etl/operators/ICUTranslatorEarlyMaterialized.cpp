/*
 * Expands each input row into one row per group of languages that sort its texts by identical
 * keys, so a key shared by several languages is stored once. Init fetches the shared translator
 * from the engine's resources. GetNext first lays out the output columns from the plan node, then
 * for each row lets ComputeKeys fill one ICUColumnState per text column, groups the languages by
 * their codes, and writes masks, flags, keys and repeated cells. Language position is the common
 * index that ties the codes, the mask bits and the flag columns together.
 */
#include "database/etl/operators/ICUTranslatorEarlyMaterialized.h"

#include <algorithm>
#include <cstring>

#include "database/etl/operators/CellCopy.h"
#include "database/etl/operators/HashTable.h"
#include "database/etl/operators/ICUSortKeyTranslator.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/ValueDispatch.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/ICUPlanNode.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Table.h"
#include "kernel/interfaces/LocalizedStringComparer.h"
#include "kernel/interfaces/Utf16Buffer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

/// The keys of one text cell: a code per language (-1 where the row's mask
/// leaves the language out), equal codes for equal keys.
struct ICUColumnState
{
    // languageCodes is indexed by language position. The other two vectors run in parallel and
    // hold one element per distinct key, so a code leads back to its key bytes through its place
    // in sortKeyCodes.
    std::vector<std::int32_t> languageCodes;
    std::vector<std::string> sortKeys;
    std::vector<std::int32_t> sortKeyCodes;
};

bool IsText(ColumnType type)
{
    return VisitValueType(type, []<class T>() { return std::is_same_v<T, std::string>; });
}

// Expects an empty state and appends to it. A null cell is keyed like an empty text, so it still
// yields codes and keys instead of a null.
void ComputeKeys(CICUSortKeyTranslator& translator, AbstractTable& input, std::uint64_t column,
                 std::uint64_t row, ICUColumnState& state, std::int64_t mask)
{
    std::string text;
    if (!input.isNullValue(column, row))
        text = dynamic_cast<const BaseDictionary<std::string>&>(*input.getDictionary(column, 0))
                   .getValueForCode(input.getSurrogateValue(column, row));
    // The shared text buffer is filled once per cell and then read by every language's collation,
    // so nothing else may assign to it during the loop.
    translator.textBuffer->Assign(text);
    for (const auto& language : translator.languageObjects)
    {
        // A mask of -1 selects all languages; a mask of 5 selects positions 0 and 2. The -1 code
        // is still appended for a skipped language, because later code finds languages by their
        // position in this vector.
        if (mask != -1 && (static_cast<std::uint64_t>(mask) & language->mask) == 0)
        {
            state.languageCodes.push_back(-1);
            continue;
        }
        const std::int32_t length = language->comparer->GetSortKeyUtf16(
            translator.keyBuffer.data(), CICUSortKeyTranslator::kKeyBufferSize, *translator.textBuffer);
        translator.keyLength = length;
        // A key of exactly 1024 bytes passes. A longer one cannot be held by the buffer and has to
        // be refused before the bytes are read below.
        if (length > CICUSortKeyTranslator::kKeyBufferSize)
            throw std::runtime_error("CStringColComparer::CStringColComparer() failed to allocate sort-key.");
        const std::string key(reinterpret_cast<const char*>(translator.keyBuffer.data()),
                              static_cast<std::size_t>(length));
        // A language whose key was already seen takes over the code of the first language that
        // produced it. If positions 0 and 2 agree and 1 differs, languageCodes becomes 20, 21, 20
        // and sortKeyCodes becomes 20, 21.
        const auto found = std::find(state.sortKeys.begin(), state.sortKeys.end(), key);
        if (found != state.sortKeys.end())
        {
            state.languageCodes.push_back(
                state.sortKeyCodes[static_cast<std::size_t>(found - state.sortKeys.begin())]);
            continue;
        }
        state.sortKeys.push_back(key);
        state.sortKeyCodes.push_back(20 + language->index);
        state.languageCodes.push_back(20 + language->index);
    }
}

}  // namespace

void CICUTranslatorEarlyMaterialized::Init()
{
    NodeAs<CICUPlanNode>(planNode, "CICUTranslatorEarlyMaterialized::dynamic_cast<>");
    RequireChildCount(*planNode, 1, "CICUTranslatorEarlyMaterialized::size() != 1");
    m_input = planNode->children.front()->operatorRef.lock();
    children.push_back(m_input);
    // The engine has to be attached before Init runs, since the translator is found only through
    // its resources.
    if (engine == nullptr)
        throw std::runtime_error(
            "CICUTranslatorEarlyMaterialized::CICUTranslatorEarlyMaterialized(): engine is not initialized");
    const auto& resources = engine->GetResources();
    const auto found = resources.find("compare");
    if (found == resources.end())
        throw std::runtime_error(
            "CICUTranslatorEarlyMaterialized::CICUTranslatorEarlyMaterialized() cannot find resource "
            "'comparator'");
    m_translator = std::dynamic_pointer_cast<CICUSortKeyTranslator>(found->second);
    if (!m_translator)
        throw std::runtime_error(
            "CICUTranslatorEarlyMaterialized::CICUTranslatorEarlyMaterialized()cannot convert "
            "resource 'comparator' to ICUTranslator");
}

std::shared_ptr<CBlock> CICUTranslatorEarlyMaterialized::GetNext(std::int32_t)
{
    // Besides saving work, this early return keeps the plan node intact: the code below appends to
    // its name and index lists, and a second pass would add the same columns again.
    if (outputBlock)
        return outputBlock;
    const auto input = PullInput(*this, 0);
    const std::clock_t start = std::clock();
    auto& node = NodeAs<CICUPlanNode>(planNode, "CICUPlanNode::dynamic_cast<>");
    const auto isDestination = [&](const std::string& name)
    {
        return std::any_of(node.translations.begin(), node.translations.end(),
                           [&](const auto& pair) { return pair.second == name; });
    };
    // Sorts the requested names into kinds. A translated source is flagged so that it is also
    // output itself; sort-key, mask and flag columns are produced here and have no input to copy;
    // whatever remains is passed through.
    for (const auto& name : node.srcColumnNames)
    {
        if (node.translations.count(name) != 0)
            node.translationFlags[name] = true;
        else if (!isDestination(name) &&
                 std::find(node.lbitsOptions.begin(), node.lbitsOptions.end(), name) ==
                     node.lbitsOptions.end() &&
                 name != node.lbits)
            node.passThroughNames.push_back(name);
    }

    struct IcuColumn
    {
        std::uint64_t input;
        std::uint64_t key;
    };
    std::vector<IcuColumn> icuColumns;
    std::vector<ColumnDescription> descriptions;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> copies;
    for (const auto& [source, destination] : node.translations)
    {
        const auto column = static_cast<std::uint64_t>(input->getColumnIndex(source));
        const auto flag = node.translationFlags.find(source);
        // Sources that were not among the requested names get no flag in the loop above, so the
        // plan must have supplied one.
        if (flag == node.translationFlags.end())
            throw std::runtime_error("CICUTranslatorEarlyMaterialized: icuState not found.");
        node.icuColumns.emplace_back(static_cast<std::int32_t>(column), flag->second);
        // A kept source column goes directly before its sort-key column. copies pairs input with
        // output column indexes, and descriptions.size() - 1 is the index of the column just
        // added.
        if (flag->second)
        {
            descriptions.push_back(input->getColumnDescription(column, 0));
            copies.emplace_back(column, descriptions.size() - 1);
        }
        descriptions.push_back(
            {destination, ColumnType::STRING_U, 512, ColumnMetadataType::Raw, kColumnOptions});
        icuColumns.push_back({column, descriptions.size() - 1});
    }
    for (const auto& name : node.passThroughNames)
    {
        const auto column = static_cast<std::uint64_t>(input->getColumnIndex(name));
        node.passThroughIndexes.push_back(static_cast<std::int32_t>(column));
        descriptions.push_back(input->getColumnDescription(column, 0));
        copies.emplace_back(column, descriptions.size() - 1);
    }
    if (node.lbits.empty())
        throw std::runtime_error("CICUTranslatorEarlyMaterialized: langbits is empty");
    descriptions.push_back({node.lbits, ColumnType::INT64, 512, ColumnMetadataType::Plain, kColumnOptions});
    const std::uint64_t lbitsColumn = descriptions.size() - 1;
    const auto& languages = m_translator->languageObjects;
    // Maps a language position to its flag column, with -1 for a language that has none.
    std::vector<std::int64_t> flagColumns(languages.size(), -1);
    for (const auto& name : node.lbitsOptions)
    {
        descriptions.push_back({name, ColumnType::INT16, 512, ColumnMetadataType::Plain, kColumnOptions});
        for (std::size_t l = 0; l < languages.size(); ++l)
            if (languages[l]->language == name)
                flagColumns[l] = static_cast<std::int64_t>(descriptions.size() - 1);
    }

    outputBlock = std::make_shared<CBlock>();
    auto output = std::make_shared<CTable>(descriptions);
    outputBlock->table = output;
    for (const auto& [column, destination] : copies)
        output->setDictionary(destination, input->getDictionary(column, 0));
    TraceOperatorTime(start, "iICU ");

    std::uint64_t ltypeColumn = 0;
    if (!node.ltype.empty())
    {
        ltypeColumn = static_cast<std::uint64_t>(input->getColumnIndex(node.ltype));
        // The type column holds one language mask per row, which is applied to a single text
        // column only.
        if (icuColumns.size() != 1)
            throw std::runtime_error(
                "CICUTranslatorEarlyMaterialized::GetNext(): More icu columns with custom "
                "languages is not supported yet.");
    }
    // Number of the first output row for the current input row. It advances by the number of
    // groups, so an input row whose mask selects no known language produces no output.
    std::uint64_t outputRow = 0;
    for (std::uint64_t row = 0; row < input->getRowCount(); ++row)
    {
        std::vector<ICUColumnState> states(icuColumns.size());
        std::int64_t mask = -1;
        if (!node.ltype.empty())
            mask = ReadInteger(*input, ltypeColumn, row,
                               "CICUTranslatorEarlyMaterialized: ltype is not integer");
        for (std::size_t k = 0; k < icuColumns.size(); ++k)
        {
            // ComputeKeys casts the column's dictionary to one of strings, so other column types
            // are turned away first.
            if (!IsText(input->getColumnDescription(icuColumns[k].input, 0).dataType))
                throw std::runtime_error("CICUFunctor::operator<not std::string>()()");
            ComputeKeys(*m_translator, *input, icuColumns[k].input, row, states[k], mask);
        }
        // Languages fall together only if their codes agree in every text column. With codes 20,
        // 21, 20 in one column and 20, 20, 20 in another, the tuples are (20,20), (21,20) and
        // (20,20), giving the groups {0, 2} and {1}.
        JoinHashMultimap groups;
        for (std::size_t l = 0; l < languages.size(); ++l)
        {
            KeyTuple tuple;
            bool any = false;
            for (const auto& state : states)
            {
                tuple.push_back(state.languageCodes[l]);
                any = any || state.languageCodes[l] != -1;
            }
            // A language left out by the mask has only -1 codes and must not form a group of its
            // own.
            if (any)
                groups.emplace(std::move(tuple), static_cast<std::int32_t>(l));
        }
        std::vector<std::size_t> representatives;
        auto entry = groups.begin();
        // Walks the map group by group, relying on equal keys being adjacent. The groups come in
        // hash order, so the order of the output rows within one input row is not defined.
        while (entry != groups.end())
        {
            const auto range = groups.equal_range(entry->first);
            const std::uint64_t target = outputRow + representatives.size();
            // Any member can represent the group, because all of them have the same codes and thus
            // the same keys.
            representatives.push_back(static_cast<std::size_t>(range.first->second));
            std::uint64_t set = 0;
            for (auto member = range.first; member != range.second; ++member)
                set |= languages[static_cast<std::size_t>(member->second)]->mask;
            // Bit p belongs to the language at position p. For the group {0, 2} the set is 5, and
            // the flags of positions 0, 1 and 2 become 1, 0 and 1.
            for (std::size_t p = 0; p < languages.size(); ++p)
                if (flagColumns[p] != -1)
                    WriteInteger(*output, static_cast<std::uint64_t>(flagColumns[p]), target,
                                 static_cast<std::int64_t>((set >> p) & 1U), "");
            WriteInteger(*output, lbitsColumn, target, static_cast<std::int64_t>(set), "");
            entry = range.second;
        }
        for (std::size_t k = 0; k < icuColumns.size(); ++k)
        {
            auto& keyDictionary =
                dynamic_cast<BaseDictionary<std::string>&>(*output->getDictionary(icuColumns[k].key, 0));
            for (std::size_t i = 0; i < representatives.size(); ++i)
            {
                const std::int32_t code = states[k].languageCodes[representatives[i]];
                if (code == -1)
                {
                    output->setNullValue0(icuColumns[k].key, outputRow + i);
                    continue;
                }
                // The code is certain to be found, since ComputeKeys records each code together
                // with its key when it first assigns it.
                const auto position =
                    std::find(states[k].sortKeyCodes.begin(), states[k].sortKeyCodes.end(), code) -
                    states[k].sortKeyCodes.begin();
                output->setSurrogateValue0(
                    icuColumns[k].key, outputRow + i,
                    keyDictionary.getCodeForValue(states[k].sortKeys[static_cast<std::size_t>(position)]));
            }
        }
        // Source and pass-through cells do not depend on the language, so each group's row
        // receives the same values.
        for (const auto& [column, destination] : copies)
            for (std::size_t i = 0; i < representatives.size(); ++i)
                CopyCellByValue(*input, column, row, *output, destination, outputRow + i);
        outputRow += representatives.size();
    }
    output->compactDictionaries();
    TraceOperatorTime(start, "-ICU ");
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
