/*
 * Compresses an ascending list of 64-bit numbers into a block and restores it. Steps of up to 15
 * are bit-packed at one width for the whole block; the first number and any number after a larger
 * step are kept whole as exceptions, their positions stored as Simple16-coded gaps. Compress and
 * Decompress both take their group sizes from ForEachGroup, which is what keeps the packed words
 * aligned between them. The member vectors are scratch space that the calls overwrite, so one
 * codec object must not run two calls at once.
 */
#include "database/duplicity/DiffCodec.h"

#include <bit>

#include "database/duplicity/BitPacking.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
{

namespace
{

// The group sequence of the packed deltas: groups of 32 while they fit, one
// group of 24, 16 or 8, then a short group of 0 to 7 values. Calls
// group(size) for each and returns nothing.
template <class Group>
void ForEachGroup(std::uint32_t count, Group group)
{
    std::uint32_t left = count;
    while (left >= 32)
    {
        group(32U);
        left -= 32;
    }
    // The largest fitting size is taken once, which leaves at most 7 values: 60 splits into 32, 24
    // and 4.
    for (const std::uint32_t size : {24U, 16U, 8U})
        if (left >= size)
        {
            group(size);
            left -= size;
            break;
        }
    // Runs even with 0 left, as for a count of 32, so group must accept 0. At most 7 values of 4
    // bits make 28 bits, which fits the single word of the loop routines.
    group(left);
}

// Rounds up per group, because each group starts on a new word: 70 values at width 3 split into
// 32, 32 and 6 and take 3 + 3 + 1 = 7 words.
std::uint32_t PackedWords(std::uint32_t count, std::uint32_t width)
{
    std::uint32_t words = 0;
    ForEachGroup(count, [&](std::uint32_t size) { words += (size * width + 31) / 32; });
    return words;
}

}  // namespace

// The numbers must not decrease, since a negative step would pass the test for small deltas.
// Exceptions are appended, so the block must arrive with none. For 100, 103, 200, 201 the
// exceptions are 100 and 200 at positions 0 and 2, the stored deltas 0, 3, 0, 1, the width 2 and
// the gaps 0, 1.
void CDiffCodec::Compress(const std::vector<std::int64_t>& numbers, CDiffCodecHelper& block)
{
    const auto n = static_cast<std::uint32_t>(numbers.size());
    block.itemCount = n;
    m_storedDeltas.resize(n);
    block.bitWidth = 0;
    if (n == 0)
        return;
    block.exceptionValues.push_back(numbers[0]);
    m_positions.assign(1, 0);
    m_storedDeltas[0] = 0;
    std::uint32_t accumulator = 0;
    for (std::uint32_t i = 1; i < n; ++i)
    {
        const std::int64_t delta = numbers[i] - numbers[i - 1];
        // 15 is the largest value that fits the 4 bits BitPacking supports.
        if (delta <= 15)
        {
            m_storedDeltas[i] = static_cast<std::uint32_t>(delta);
            accumulator |= static_cast<std::uint32_t>(delta);
        }
        else
        {
            m_positions.push_back(i);
            block.exceptionValues.push_back(numbers[i]);
            // The zero keeps deltas and numbers index for index, and adds nothing when Decompress
            // applies it to the exception.
            m_storedDeltas[i] = 0;
        }
    }
    // Turns positions into the count of numbers between exceptions: 0, 3, 4 becomes 0, 2, 0. Going
    // backwards keeps the predecessor absolute until it has been used.
    for (std::size_t e = m_positions.size() - 1; e >= 1; --e)
        m_positions[e] = m_positions[e] - m_positions[e - 1] - 1;

    // One word per gap is the upper bound, as a Simple16 word holds at least one value; the count
    // returned in words then trims the rest.
    block.gapWords.resize(m_positions.size());
    std::size_t words = 0;
    EncodeSimple16(m_positions.data(), m_positions.size(), block.gapWords.data(), words);
    block.gapWords.resize(words);

    // The OR of all deltas has the same highest bit as the largest one: 9 and 2 give 11, so 4
    // bits. If all are zero the width is still 1.
    const std::uint32_t width =
        accumulator == 0 ? 1 : static_cast<std::uint32_t>(std::bit_width(accumulator));
    block.bitWidth = static_cast<std::uint8_t>(width);
    block.packedDeltas.assign(PackedWords(n, width), 0);
    const std::uint32_t* in = m_storedDeltas.data();
    std::uint32_t* out = block.packedDeltas.data();
    ForEachGroup(n,
                 [&](std::uint32_t size)
                 {
                     switch (size)
                     {
                         case 32:
                             out = fastpackwithoutmask_32(in, out, width);
                             break;
                         case 24:
                             out = fastpackwithoutmask_24(in, out, width);
                             break;
                         case 16:
                             out = fastpackwithoutmask_16(in, out, width);
                             break;
                         case 8:
                             out = fastpackwithoutmask_8(in, out, width);
                             break;
                         default:
                             out = fastpackwithoutmask_loop(in, out, width, size);
                             break;
                     }
                     in += size;
                 });
}

void CDiffCodec::Decompress(const CDiffCodecHelper& block, std::vector<std::int64_t>& numbers)
{
    if (block.itemCount == 0)
        return;
    const std::size_t m = block.exceptionValues.size();
    // The spare 28 entries match the most values one Simple16 word can hold; the resize below cuts
    // them off so that the loop sees just the m gaps.
    m_positions.assign(m + 28, 0);
    DecodeSimple16(m_unpackTable, block.gapWords.data(), block.gapWords.size(), m_positions.data(), m);
    m_positions.resize(m);
    // Starting at -1 makes the first gap of 0 land on position 0; gaps 0, 2, 0 become 0, 3, 4
    // again.
    std::int64_t position = -1;
    for (std::uint32_t& entry : m_positions)
    {
        position += static_cast<std::int64_t>(entry) + 1;
        entry = static_cast<std::uint32_t>(position);
    }

    const std::uint32_t n = block.itemCount;
    const std::uint32_t width = block.bitWidth;
    m_unpackedDeltas.resize(n);
    const std::uint32_t* in = block.packedDeltas.data();
    std::uint32_t* out = m_unpackedDeltas.data();
    ForEachGroup(n,
                 [&](std::uint32_t size)
                 {
                     switch (size)
                     {
                         case 32:
                             in = fastunpack_32(in, out, width);
                             break;
                         case 24:
                             in = fastunpack_24(in, out, width);
                             break;
                         case 16:
                             in = fastunpack_16(in, out, width);
                             break;
                         case 8:
                             in = fastunpack_8(in, out, width);
                             break;
                         default:
                             in = fastunpack_loop8(in, out, width, size);
                             break;
                     }
                     out += size;
                 });

    numbers.resize(n);
    numbers[0] = block.exceptionValues[0];
    // Exception 0 is the first number, already placed, so the search starts at 1. Positions
    // ascend, so one index moving forward is enough.
    std::size_t nextException = 1;
    for (std::uint32_t i = 1; i < n; ++i)
    {
        // An exception restarts the running sum: with 100 and 200 stored, deltas 0, 3, 0, 1 give
        // 100, 103, then 200 + 0, then 201.
        if (nextException < m && m_positions[nextException] == i)
            numbers[i] = block.exceptionValues[nextException++] + m_unpackedDeltas[i];
        else
            numbers[i] = numbers[i - 1] + m_unpackedDeltas[i];
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DuplicityDetection
