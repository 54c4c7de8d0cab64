/*
 * Packs small integers into 32-bit words and unpacks them again, with one layout table driving
 * both directions. The encoder tries the layouts from the densest on and takes the first whose
 * slots hold the next values; the decoder uses the top four bits of a word to pick an unpack
 * routine generated from the same table row. The words carry no value count, so the caller has to
 * keep it and pass it to the decoder.
 */
#include "database/duplicity/Simple16.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

namespace
{

// Slot widths per selector as (count, width) runs, in slot order.
struct Run
{
    unsigned count;
    unsigned width;
};
struct Layout
{
    std::array<Run, 3> runs;
};

// In each row the counts times the widths add up to 28, so the position ends at exactly zero; {0,
// 0} runs are padding. The row index is the stored selector, so a reordered row would change the
// meaning of words already encoded.
constexpr std::array<Layout, 16> kLayouts = {{
    {{{{28, 1}, {0, 0}, {0, 0}}}},
    {{{{7, 2}, {14, 1}, {0, 0}}}},
    {{{{7, 1}, {7, 2}, {7, 1}}}},
    {{{{14, 1}, {7, 2}, {0, 0}}}},
    {{{{14, 2}, {0, 0}, {0, 0}}}},
    {{{{1, 4}, {8, 3}, {0, 0}}}},
    {{{{1, 3}, {4, 4}, {3, 3}}}},
    {{{{7, 4}, {0, 0}, {0, 0}}}},
    {{{{4, 5}, {2, 4}, {0, 0}}}},
    {{{{2, 4}, {4, 5}, {0, 0}}}},
    {{{{3, 6}, {2, 5}, {0, 0}}}},
    {{{{2, 5}, {3, 6}, {0, 0}}}},
    {{{{4, 7}, {0, 0}, {0, 0}}}},
    {{{{1, 10}, {2, 9}, {0, 0}}}},
    {{{{2, 14}, {0, 0}, {0, 0}}}},
    {{{{1, 28}, {0, 0}, {0, 0}}}},
}};

template <unsigned Selector>
std::uint32_t* UnpackWord(std::uint32_t word, std::uint32_t* out)
{
    unsigned position = 28;
    for (const Run& run : kLayouts[Selector].runs)
        for (unsigned i = 0; i < run.count; ++i)
        {
            position -= run.width;
            *out++ = (word >> position) & ((1U << run.width) - 1);
        }
    return out;
}

template <std::size_t... S>
constexpr Simple16UnpackTable MakeTable(std::index_sequence<S...>)
{
    return {&UnpackWord<S>...};
}

constexpr Simple16UnpackTable kTable = MakeTable(std::make_index_sequence<16>{});

}  // namespace

const Simple16UnpackTable& GetSimple16UnpackTable()
{
    return kTable;
}

void EncodeSimple16(const std::uint32_t* in, std::size_t count, std::uint32_t* words, std::size_t& wordCount)
{
    wordCount = 0;
    std::size_t next = 0;
    while (next < count)
    {
        // Checking just the first value of a word is enough: a later value that is too large fits
        // no slot, ends up first in some later word and is caught there. The check also guarantees
        // that selector 15 fits, so each pass consumes at least one value.
        if (in[next] >= (1U << 28))
            throw std::logic_error("Out of value range: *in");
        for (unsigned selector = 0; selector < 16; ++selector)
        {
            // Test the values that the layout's slots would take.
            bool fits = true;
            std::size_t taken = 0;
            // Running out of input counts as a fit, so a short tail can take a layout with more
            // slots than values: three ones at the end still use selector 0.
            for (const Run& run : kLayouts[selector].runs)
                for (unsigned i = 0; i < run.count && fits && next + taken < count; ++i, ++taken)
                    fits = in[next + taken] < (1U << run.width);
            if (!fits)
                continue;
            std::uint32_t word = static_cast<std::uint32_t>(selector) << 28;
            unsigned position = 28;
            std::size_t placed = 0;
            for (const Run& run : kLayouts[selector].runs)
                for (unsigned i = 0; i < run.count; ++i)
                {
                    // The position moves for unfilled slots too, which leaves them zero.
                    position -= run.width;
                    if (placed < taken)
                        word |= in[next + placed++] << position;
                }
            words[wordCount++] = word;
            next += taken;
            break;
        }
    }
}

void DecodeSimple16(const Simple16UnpackTable& table, const std::uint32_t* in, std::size_t length,
                    std::uint32_t* out, std::size_t valueCount)
{
    if (in == nullptr)
        throw std::logic_error("Invalid input: in");
    if (length == 0)
        throw std::logic_error("Invalid input: len");
    if (out == nullptr)
        throw std::logic_error("Invalid input: out");
    if (valueCount == 0)
        throw std::logic_error("Invalid input: nvalue");
    // The end is tested between words, not inside one: asking for one value from a selector 0 word
    // still writes 28.
    std::uint32_t* const end = out + valueCount;
    for (std::size_t i = 0; i < length && out < end; ++i)
        out = table[in[i] >> 28](in[i], out);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
