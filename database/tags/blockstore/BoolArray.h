#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A plain, uncompressed bit array: a list of words and a size in bits. Bit i
/// lies in word i / W at position i mod W (least significant bit first), W
/// being the word's width. Every bit at or beyond the size reads as clear: the
/// operations that shrink the array clear the cut-off bits of the last word,
/// so a later growth never brings them back.
///
/// The tag index keeps one of these per tag, one bit per attribute column.
template <class Word>
class BoolArray
{
    static_assert(std::is_unsigned_v<Word>, "BoolArray needs an unsigned word type");

public:
    static constexpr std::size_t kWordBits = sizeof(Word) * 8;

    BoolArray() = default;

    /// An array of n bits, all clear, in ceil(n / W) words.
    explicit BoolArray(std::size_t sizeInBits)
        : m_words(WordsFor(sizeInBits), Word{0}), m_sizeInBits(sizeInBits)
    {
    }

    std::size_t sizeInBits() const { return m_sizeInBits; }
    /// Bytes of the word list (words times the word's width).
    std::size_t sizeInBytes() const { return m_words.size() * sizeof(Word); }
    std::size_t numberOfWords() const { return m_words.size(); }

    /// Whether bit pos is set; bits at or beyond the size are clear.
    bool get(std::size_t pos) const
    {
        return pos < m_sizeInBits && ((m_words[pos / kWordBits] >> (pos % kWordBits)) & Word{1}) != 0;
    }

    /// Sets bit pos, first growing the array to pos + 1 bits when pos is not
    /// below its size (new words clear).
    void set(std::size_t pos)
    {
        if (pos >= m_sizeInBits)
        {
            padWithZeroes(pos + 1);
        }
        m_words[pos / kWordBits] |= Word{1} << (pos % kWordBits);
    }

    /// Clears bit pos; a bit at or beyond the size is clear already.
    void unset(std::size_t pos)
    {
        if (pos < m_sizeInBits)
        {
            m_words[pos / kWordBits] &= ~(Word{1} << (pos % kWordBits));
        }
    }

    /// Word k of the list; k must be below numberOfWords().
    Word getWord(std::size_t k) const { return m_words.at(k); }
    /// Replaces word k; bits of the word at or beyond the size are dropped.
    void setWord(std::size_t k, Word word)
    {
        m_words.at(k) = word;
        ClearTail();
    }
    const std::vector<Word>& words() const { return m_words; }

    /// Appends one whole word; the array must hold a whole number of words.
    void addWord(Word word)
    {
        if (m_sizeInBits % kWordBits != 0)
        {
            throw std::invalid_argument("you probably didn't want to do this");
        }
        m_words.push_back(word);
        m_sizeInBits += kWordBits;
    }

    /// Grows the array to n bits with clear bits; a smaller n changes nothing.
    void padWithZeroes(std::size_t n)
    {
        if (n > m_sizeInBits)
        {
            m_words.resize(WordsFor(n), Word{0});
            m_sizeInBits = n;
        }
    }

    /// Gives the array exactly ceil(n / W) words and the size n: words are
    /// appended clear or cut off at the end, and the bits of the last word at
    /// or beyond n are cleared.
    void setSizeInBits(std::size_t n)
    {
        m_words.resize(WordsFor(n), Word{0});
        m_sizeInBits = n;
        ClearTail();
    }

    /// Empties the array (no words, size 0).
    void reset()
    {
        m_words.clear();
        m_sizeInBits = 0;
    }

    /// Number of set bits, by the compiler's population count.
    std::size_t numberOfOnes() const
    {
        std::size_t count = 0;
        for (const Word word : m_words)
        {
            count += static_cast<std::size_t>(__builtin_popcountll(static_cast<unsigned long long>(word)));
        }
        return count;
    }

    /// Positions of the set bits, ascending.
    std::vector<std::size_t> toArray() const
    {
        std::vector<std::size_t> positions;
        for (std::size_t k = 0; k < m_words.size(); ++k)
        {
            for (Word word = m_words[k]; word != 0; word &= word - 1)
            {
                positions.push_back(k * kWordBits + static_cast<std::size_t>(__builtin_ctzll(
                                                        static_cast<unsigned long long>(word))));
            }
        }
        return positions;
    }

    /// Combinations word by word into out. The result has the larger of the
    /// two sizes; the missing words of the shorter operand read as clear.
    void logicaland(const BoolArray& other, BoolArray& out) const
    {
        Combine(other, out, [](Word a, Word b) { return a & b; });
    }
    void logicalor(const BoolArray& other, BoolArray& out) const
    {
        Combine(other, out, [](Word a, Word b) { return a | b; });
    }
    void logicalandnot(const BoolArray& other, BoolArray& out) const
    {
        Combine(other, out, [](Word a, Word b) { return a & ~b; });
    }

    /// Flips every bit below the size.
    void inplace_logicalnot()
    {
        for (Word& word : m_words)
        {
            word = ~word;
        }
        ClearTail();
    }

    bool operator==(const BoolArray& other) const = default;

private:
    static std::size_t WordsFor(std::size_t bits) { return (bits + kWordBits - 1) / kWordBits; }

    void ClearTail()
    {
        const std::size_t used = m_sizeInBits % kWordBits;
        if (used != 0 && !m_words.empty())
        {
            m_words.back() &= (Word{1} << used) - Word{1};
        }
    }

    template <class Op>
    void Combine(const BoolArray& other, BoolArray& out, Op op) const
    {
        const std::size_t words = std::max(m_words.size(), other.m_words.size());
        std::vector<Word> result(words, Word{0});
        for (std::size_t k = 0; k < words; ++k)
        {
            const Word a = k < m_words.size() ? m_words[k] : Word{0};
            const Word b = k < other.m_words.size() ? other.m_words[k] : Word{0};
            result[k] = op(a, b);
        }
        out.m_words = std::move(result);
        out.m_sizeInBits = std::max(m_sizeInBits, other.m_sizeInBits);
        out.ClearTail();
    }

    std::vector<Word> m_words;
    std::size_t m_sizeInBits = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
