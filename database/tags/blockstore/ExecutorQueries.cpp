// The queries of the tag executor: each reads under the shared lock and
// returns copies.
#include <algorithm>
#include <stdexcept>

#include "database/tags/blockstore/BitCount.h"
#include "database/tags/blockstore/Executor.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Answers tag questions by matching bits to attribute columns: bit c of a tag's fragment says that
// the attribute in column c carries the tag. m_attrColumns translates between names and columns
// and m_index holds the fragments. Both must be read under one hold of m_lock, because a writer
// may add columns and resize fragments between two holds. Query goes from set bits back to names,
// while the queries that take attribute names first turn them into columns and drop those that are
// not live.
IExecutor::Names CExecutor::Query(const ExpressionPtr& expression)
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    Names result;
    // With no tags the expression is not evaluated at all, so even a negation yields an empty
    // result here.
    if (m_index.size() == 0)
    {
        return result;
    }
    const Fragment matches = expression->Evaluate(m_index);
    const std::size_t columns = m_attrColumns.size();
    // Each set bit is used as a column number below, so the widths must agree. Set keeps them
    // equal by resizing the fragments whenever it adds columns.
    if (matches.sizeInBits() != columns)
    {
        throw std::runtime_error("CExecutor::Query(): result.sizeInBits() != m_attrColumns.size()");
    }
    for (const std::size_t column : matches.toArray())
    {
        // Deleted attributes stay until the next compaction renumbers them.
        result.push_back(m_attrColumns.GetName(static_cast<std::int32_t>(column)).value_or(std::string()));
    }
    return result;
}

void CExecutor::GetTagNames(Names& out)
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    out.reserve(out.size() + m_index.size());
    for (const auto& [name, entry] : m_index.GetEntries())
    {
        out.push_back(name);
    }
}

// Tests each tag's bit for each live name. The tags are visited in sorted order, so appending is
// enough to keep the texts sorted. A name given twice gets the same text both times, and emplace
// keeps one entry.
IExecutor::TagsOfAttributes CExecutor::GetTagsOfAttributes(const Names& names, bool withTags)
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    std::vector<std::pair<std::int32_t, std::string>> live;
    for (const std::string& name : names)
    {
        const auto [column, isLive] = m_attrColumns.GetCode(name);
        if (isLive)
        {
            live.emplace_back(column, name);
        }
    }
    std::stable_sort(live.begin(), live.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts(live.size());
    if (withTags)
    {
        std::vector<std::pair<std::string, FragmentPtr>> tags;
        tags.reserve(m_index.size());
        for (const auto& [name, entry] : m_index.GetEntries())
        {
            tags.emplace_back(name, entry.m_fragment);
        }
        std::sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [tag, fragment] : tags)
        {
            for (std::size_t i = 0; i < live.size(); ++i)
            {
                if (fragment->get(static_cast<std::size_t>(live[i].first)))
                {
                    texts[i] += texts[i].empty() ? tag : "," + tag;
                }
            }
        }
    }
    TagsOfAttributes result;
    for (std::size_t i = 0; i < live.size(); ++i)
    {
        result.emplace(live[i].second, texts[i]);
    }
    return result;
}

// Turns names into a bit selection and counts, for each tag, the bits its fragment shares with it.
// A name given twice sets the same bit and counts once. Unknown tags are left out, while known
// tags without a match are returned with 0.
IExecutor::TagCounts CExecutor::CountTagUsage(const Names& tags, const Names& names)
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    TagCounts result;
    result.reserve(m_index.size());
    const std::size_t columns = m_attrColumns.size();
    Fragment selection(columns);
    // One bit per 64-bit word of selection: column 5000 lies in word 78, so bit 78 is set here.
    Fragment wordMap(columns / 64);
    for (const std::string& name : names)
    {
        const auto [column, isLive] = m_attrColumns.GetCode(name);
        if (isLive)
        {
            selection.set(static_cast<std::size_t>(column));
            wordMap.set(static_cast<std::size_t>(column) / 64);
        }
    }
    std::uint64_t used = 0;
    for (const unsigned long word : wordMap.words())
    {
        used += PopCount(word, m_advancedInstructionSet);
    }
    Names counted = tags;
    if (counted.empty())
    {
        for (const auto& [name, entry] : m_index.GetEntries())
        {
            counted.push_back(name);
        }
    }
    // Taken when fewer than half the words hold a selected attribute: 12800 columns make 200
    // words, and the limit is 100. Below 128 columns the limit is 0 and the full scan runs.
    if (used < columns / 128)
    {
        // Sparse: only the words that hold a selected attribute.
        std::vector<std::size_t> positions;
        for (std::size_t k = 0; k < wordMap.numberOfWords(); ++k)
        {
            // Each step clears the lowest set bit, so the loop runs once per set bit. Bit 14 of
            // word 1 gives position 64 + 14 = 78.
            for (std::uint64_t word = wordMap.getWord(k); word != 0; word &= word - 1)
            {
                positions.push_back(k * 64 + LowestSetBit(word, m_advancedInstructionSet));
            }
        }
        std::vector<std::uint64_t> selected;
        selected.reserve(positions.size());
        for (const std::size_t position : positions)
        {
            selected.push_back(selection.getWord(position));
        }
        for (const std::string& tag : counted)
        {
            const FragmentPtr fragment = m_index.GetReadableFragmentBy(tag);
            if (!fragment)
            {
                continue;
            }
            std::uint64_t count = 0;
            for (std::size_t i = 0; i < positions.size(); ++i)
            {
                // Words past the end of a shorter fragment count as zero bits.
                if (positions[i] < fragment->numberOfWords())
                {
                    count +=
                        PopCount(fragment->getWord(positions[i]) & selected[i], m_advancedInstructionSet);
                }
            }
            result.emplace_back(tag, count);
        }
        return result;
    }
    for (const std::string& tag : counted)
    {
        const FragmentPtr fragment = m_index.GetReadableFragmentBy(tag);
        if (!fragment)
        {
            continue;
        }
        const std::size_t words = std::min(selection.numberOfWords(), fragment->numberOfWords());
        std::uint64_t count = 0;
        for (std::size_t i = 0; i < words; ++i)
        {
            count += PopCount(selection.getWord(i) & fragment->getWord(i), m_advancedInstructionSet);
        }
        result.emplace_back(tag, count);
    }
    return result;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
