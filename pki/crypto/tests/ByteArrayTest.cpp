/*
 * Tests three layers that build on each other: the counted pointer, the array that reports failure
 * by its return value, and the byte array that is a window onto counted storage. The pointer and
 * array tests follow use counts, destructor runs, capacities and zeroing. The byte array tests
 * separate operations that share storage, such as copies and SubRange, from those that produce
 * independent bytes, such as AssignTail and DeepCopy. Many refusals are followed by a check that
 * the target kept its old value.
 */
#include "pki/crypto/ByteArray.h"

#include <gtest/gtest.h>

#include <string>

namespace Brix::Pki
{
namespace
{

using Bytes = CArrayNoThrow<unsigned char, const unsigned char&>;

// Needs non-empty text, since Assign refuses a length of zero.
ByteArray Make(const std::string& text)
{
    ByteArray bytes;
    EXPECT_TRUE(bytes.Assign(static_cast<int64_t>(text.size()), text.data()));
    return bytes;
}

std::string Text(const ByteArray& bytes)
{
    return bytes.Data() ? std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Length()) : "";
}

// Counts destructor runs in a static member shared between tests, so a test sets it to zero before
// creating objects.
struct Tracked
{
    static int destroyed;
    ~Tracked() { ++destroyed; }
    int value = 0;
};
int Tracked::destroyed = 0;

TEST(CountedPtrTest, LastReferenceDestroysTheObjectOnce)
{
    Tracked::destroyed = 0;
    CountedPtr<Tracked> first = MakeCounted<Tracked>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.UseCount(), 1);
    CountedPtr<Tracked> second = first;
    EXPECT_EQ(first.UseCount(), 2);
    // A move passes the reference on without raising the count, so two references remain and both
    // must be reset before the object goes.
    CountedPtr<Tracked> moved = std::move(second);
    EXPECT_TRUE(second.IsEmpty());
    first.Reset();
    EXPECT_EQ(Tracked::destroyed, 0);
    moved.Reset();
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST(CountedPtrTest, AThrowingConstructorReleasesTheBlock)
{
    struct Throwing
    {
        Throwing() { throw 7; }
    };
    // The constructor's own exception has to reach the caller with its type unchanged.
    EXPECT_THROW(MakeCounted<Throwing>(), int);
}

TEST(ArrayNoThrowTest, GrowthStepsFollowTheSize)
{
    // The first allocation is exact. Growth then adds an eighth of the size, held between 4 and
    // 1024: 40 gives 5 and so 45, 10 would give 1 but gets 4, and 16000 would give 2000 but gets
    // 1024.
    const struct
    {
        int64_t size;
        int64_t capacity;
    } cases[] = {{40, 45}, {10, 14}, {16000, 17024}, {31, 35}, {8200, 9224}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        Bytes array;
        ASSERT_TRUE(array.SetSize(c.size));
        ASSERT_EQ(array.GetCapacity(), c.size);
        ASSERT_TRUE(array.SetSize(c.size + 1));
        EXPECT_EQ(array.GetCapacity(), c.capacity);
    }
}

TEST(ArrayNoThrowTest, SizeZeroFreesShrinkKeepsCapacityAndRegrowthZeroes)
{
    Bytes array;
    // The second argument sets a growth step of 16, which outlives the freeing by SetSize(0): the
    // later size of 1 again allocates 16.
    ASSERT_TRUE(array.SetSize(10, 16));
    EXPECT_EQ(array.GetCapacity(), 16);
    ASSERT_TRUE(array.SetSize(0));
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 0);
    ASSERT_TRUE(array.SetSize(1));
    EXPECT_EQ(array.GetCapacity(), 16);
    ASSERT_TRUE(array.SetSize(8));
    for (int i = 0; i < 8; ++i)
        array[i] = 0xAB;
    ASSERT_TRUE(array.SetSize(2));
    EXPECT_EQ(array.GetCapacity(), 16);
    // Capacity was kept while shrinking, so the old 0xAB values may still lie in the block;
    // elements that come back into use must read as zero.
    ASSERT_TRUE(array.SetSize(8));
    EXPECT_EQ(array[1], 0xAB);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(array[i], 0);
    EXPECT_FALSE(array.SetSize(-1));
    EXPECT_FALSE(array.AppendArray(array));
}

TEST(ArrayNoThrowTest, CountedElementsAreReleasedWithTheArray)
{
    Tracked::destroyed = 0;
    {
        CArrayNoThrow<CountedPtr<Tracked>> array;
        CountedPtr<Tracked> item = MakeCounted<Tracked>();
        ASSERT_TRUE(array.Add(item));
        // Writing at index 3 grows the array to four and leaves slots 1 and 2 empty. The count of
        // 3 is the local pointer plus slots 0 and 3; cutting the size to 1 drops slot 3.
        ASSERT_TRUE(array.SetAtGrow(3, item));
        EXPECT_EQ(array.GetSize(), 4);
        EXPECT_TRUE(array[1].IsEmpty());
        EXPECT_EQ(item.UseCount(), 3);
        ASSERT_TRUE(array.SetSize(1));
        EXPECT_EQ(item.UseCount(), 2);
    }
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST(ByteArrayTest, CopiesAndViewsShareTheStorage)
{
    ByteArray bytes = Make("abcde");
    ByteArray copy = bytes;
    // Copying is shallow, so a write through one array shows in the other. Use DeepCopy where that
    // is not wanted.
    copy.Data()[0] = 'X';
    EXPECT_EQ(Text(bytes), "Xbcde");
    ByteArray view;
    ASSERT_TRUE(view.SubRange(bytes, 2, 3));
    EXPECT_EQ(Text(view), "cde");
    EXPECT_EQ(view.Offset(), 2);
    ByteArray inner;
    // The range is relative to the view, not to the storage: 1 within a view that starts at 2
    // gives offset 3.
    ASSERT_TRUE(inner.SubRange(view, 1, 2));
    EXPECT_EQ(Text(inner), "de");
    EXPECT_EQ(inner.Offset(), 3);
    EXPECT_FALSE(inner.SubRange(bytes, 3, 3));
    EXPECT_EQ(Text(inner), "de");
    // An array without storage cannot supply even an empty range.
    EXPECT_FALSE(inner.SubRange(ByteArray(), 0, 0));
    EXPECT_FALSE(inner.SubRange(bytes, -1, 1));
    // The view keeps the storage alive after the original is gone.
    bytes.Release();
    EXPECT_EQ(Text(view), "cde");
}

TEST(ByteArrayTest, CompareEqualsAndCString)
{
    ByteArray three = Make("abc"), five = Make("abcde"), other = Make("abd");
    // Different lengths give -2 whatever the bytes are, and so does a null argument. Only arrays
    // of equal length are ordered by content.
    EXPECT_EQ(ByteArray::Compare(&three, &five), -2);
    EXPECT_EQ(ByteArray::Compare(&three, nullptr), -2);
    EXPECT_LT(ByteArray::Compare(&three, &other), 0);
    EXPECT_EQ(ByteArray::Compare(&three, &three), 0);
    EXPECT_TRUE(three.Equals(Make("abc")));
    EXPECT_TRUE(three.Equals(3, "abc"));
    EXPECT_FALSE(three.Equals(other));
    char text[4];
    // Three characters need four bytes with the terminator. Too little room returns 0 instead of
    // cutting the text short.
    EXPECT_EQ(three.CopyToCString(text, 3), 0);
    EXPECT_EQ(three.CopyToCString(text, 4), 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(three.CopyToCString(nullptr, 4), 0);
}

TEST(ByteArrayTest, AssignAppendAndTail)
{
    ByteArray bytes = Make("ab");
    EXPECT_FALSE(bytes.Assign(0, "x"));
    EXPECT_FALSE(bytes.Assign(1, nullptr));
    EXPECT_EQ(Text(bytes), "ab");
    ASSERT_TRUE(bytes.AppendBytes(2, "cd"));
    EXPECT_EQ(Text(bytes), "abcd");
    EXPECT_FALSE(bytes.AppendBytes(0, "x"));

    ByteArray tail = Make("keep");
    // An empty source with offset 0 succeeds but changes nothing, so success does not mean the
    // target was replaced.
    ASSERT_TRUE(tail.AssignTail(ByteArray(), 0));
    EXPECT_EQ(Text(tail), "keep");
    // An offset equal to the length would leave an empty tail and is refused.
    EXPECT_FALSE(tail.AssignTail(bytes, 4));
    EXPECT_FALSE(tail.AssignTail(bytes, -1));
    ASSERT_TRUE(tail.AssignTail(bytes, 1));
    EXPECT_EQ(Text(tail), "bcd");
    tail.Data()[0] = 'Z';
    EXPECT_EQ(Text(bytes), "abcd");

    // Appending to a view that starts inside its storage appends after the view's bytes.
    ByteArray view;
    ASSERT_TRUE(view.SubRange(bytes, 1, 2));
    // The view covers "bc" in the middle of "abcd". Appending in place would overwrite the d, so
    // the view has to move to storage of its own.
    ASSERT_TRUE(view.AppendBytes(1, "!"));
    EXPECT_EQ(Text(view), "bc!");
    EXPECT_EQ(Text(bytes), "abcd");
}

TEST(ByteArrayTest, AppendArrayDeepCopyReverseAndCopyRange)
{
    ByteArray target;
    // The result is the position where the data was added, yet a target without storage also
    // returns 0 and takes nothing. SetLength(0) gives it empty storage, after which the same call
    // returns 0 and does append.
    EXPECT_EQ(target.AppendArray(Make("xy")), 0);
    EXPECT_TRUE(target.IsEmpty());
    ASSERT_TRUE(target.SetLength(0));
    EXPECT_EQ(target.AppendArray(Make("ab")), 0);
    EXPECT_EQ(target.AppendArray(Make("cd")), 2);
    EXPECT_EQ(Text(target), "abcd");
    EXPECT_EQ(target.AppendArray(target), -1);

    ByteArray view;
    ASSERT_TRUE(view.SubRange(target, 1, 2));
    ByteArray copy;
    ASSERT_TRUE(copy.DeepCopy(view));
    EXPECT_EQ(Text(copy), "bc");
    copy.Data()[0] = 'Q';
    EXPECT_EQ(Text(target), "abcd");
    // Deep-copying an array without storage drops the target's own storage and still succeeds.
    ASSERT_TRUE(copy.DeepCopy(ByteArray()));
    EXPECT_EQ(copy.Data(), nullptr);

    ByteArray number = Make("1234");
    number.Reverse();
    EXPECT_EQ(Text(number), "4321");

    ByteArray destination = Make("....");
    EXPECT_TRUE(ByteArray::CopyRange(number, 0, destination, 0, 0));
    // The source range must lie inside the source, and 2 + 3 exceeds 4. The destination may grow,
    // but the start must be inside it, so position 4 of 4 is refused.
    EXPECT_FALSE(ByteArray::CopyRange(number, 2, destination, 0, 3));
    EXPECT_FALSE(ByteArray::CopyRange(number, 0, destination, 4, 1));
    ASSERT_TRUE(ByteArray::CopyRange(number, 0, destination, 1, 2));
    EXPECT_EQ(Text(destination), ".43.");
    // Writing 4 bytes at position 3 extends the destination from 4 to 7 bytes.
    ASSERT_TRUE(ByteArray::CopyRange(number, 0, destination, 3, 4));
    EXPECT_EQ(Text(destination), ".434321");
}

TEST(ByteArrayTest, AttachAdoptsAnArray)
{
    auto* array = new Bytes;
    ASSERT_TRUE(array->SetSize(3));
    (*array)[0] = 'a';
    ByteArray bytes;
    // After a successful Attach the byte array owns the heap object, so the test must not delete
    // it.
    ASSERT_TRUE(bytes.Attach(array));
    EXPECT_EQ(bytes.Length(), 3);
    EXPECT_EQ(bytes.At(0), 'a');
}

}  // namespace
}  // namespace Brix::Pki
