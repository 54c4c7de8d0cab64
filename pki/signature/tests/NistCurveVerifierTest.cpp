#include "pki/signature/NistCurveVerifier.h"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "pki/crypto/HashFactory.h"

#include "pki/signature/ECCDSA.h"
#include "pki/signature/MontgomeryField.h"
#include "pki/signature/WeierstrassJacobian.h"
#include "pki/testing/TestData.h"

namespace Brix::Pki
{
namespace
{

/// A number of `words` words from a seed: the bytes of a small linear
/// congruential sequence, the top byte cleared so that it lies below every
/// curve's n and p.
void Pseudorandom(BigNumber& x, int words, int bytes, uint32_t seed)
{
    std::vector<uint8_t> value(static_cast<size_t>(bytes));
    for (auto& b : value)
    {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    value[0] = 0;
    ASSERT_TRUE(x.SetWordCount(static_cast<uint32_t>(words)));
    ASSERT_TRUE(x.FromBytes(value.data(), value.size()));
}

void Small(BigNumber& x, int words, uint32_t value)
{
    ASSERT_TRUE(x.SetWordCount(static_cast<uint32_t>(words)));
    x.SetSmall(value);
}

/// m - k for a small k.
void Below(BigNumber& x, const BigNumber& m, uint32_t k)
{
    BigNumber small;
    Small(small, static_cast<int>(m.GetWordCount()), k);
    ASSERT_TRUE(x.Assign(m));
    ASSERT_EQ(0, x.Subtract(small));
}

class Curve
{
public:
    explicit Curve(int type)
    {
        EXPECT_TRUE(Domain.Load(type));
        Words = Domain.ElementWords;
        Verifier = NistCurveVerifier::Find(Domain);
        EXPECT_NE(nullptr, Verifier);
    }

    /// k G by the plain double-and-add, in affine form; false at infinity.
    bool Multiple(const BigNumber& k, EccPoint& affine)
    {
        WeierstrassJacobian curve(Domain);
        EccPoint g, product;
        EXPECT_TRUE(g.X.Assign(Domain.Gx) && g.Y.Assign(Domain.Gy) && g.Z.Assign(Domain.Gz));
        EXPECT_TRUE(curve.ScalarMultiply(product, g, k));
        if (WeierstrassJacobian::IsInfinity(product))
            return false;
        EXPECT_TRUE(curve.ToAffine(affine, product));
        return true;
    }

    /// u1 G + u2 Q as the signature check computed it before the joint
    /// pass: two double-and-add multiplications and one addition.
    bool PlainSum(const BigNumber& u1, const BigNumber& u2, const EccPoint& q, EccPoint& affine)
    {
        WeierstrassJacobian curve(Domain);
        EccPoint g, x1, x2;
        EXPECT_TRUE(g.X.Assign(Domain.Gx) && g.Y.Assign(Domain.Gy) && g.Z.Assign(Domain.Gz));
        EXPECT_TRUE(curve.ScalarMultiply(x1, g, u1));
        EXPECT_TRUE(curve.ScalarMultiply(x2, q, u2));
        EXPECT_TRUE(curve.Add(x1, x2));
        if (WeierstrassJacobian::IsInfinity(x1))
            return false;
        EXPECT_TRUE(curve.ToAffine(affine, x1));
        return true;
    }

    EccCurveParameters Domain;
    int Words = 0;
    const NistCurveVerifier* Verifier = nullptr;
};

TEST(NistCurveVerifierTest, EachCurveHasAVerifierAndOtherPrimesNone)
{
    for (int type = 1; type <= 3; ++type)
    {
        SCOPED_TRACE(type);
        Curve c(type);
        EXPECT_NE(nullptr, c.Verifier);
    }
    // A domain whose prime is not the curve's of that size.
    EccCurveParameters other;
    ASSERT_TRUE(other.Load(1));
    ASSERT_TRUE(other.P.Assign(other.N));
    EXPECT_EQ(nullptr, NistCurveVerifier::Find(other));
    EXPECT_EQ(nullptr, NistCurveVerifier::Find(EccCurveParameters{}));
}

TEST(NistCurveVerifierTest, JointMultiplicationMatchesPlainDoubleAndAdd)
{
    for (int type = 1; type <= 3; ++type)
    {
        SCOPED_TRACE(type);
        Curve c(type);
        ASSERT_NE(nullptr, c.Verifier);
        const int bytes = c.Domain.CoordinateLength;
        // Keys: G itself and 2G (additions of equal and opposite points in
        // the key's steps), G/2 and -G/2 (doubled, they meet +-G in the base
        // point's steps) and a pseudorandom multiple.
        std::vector<EccPoint> keys(5);
        BigNumber k, one;
        Small(one, c.Words, 1);
        ASSERT_TRUE(c.Multiple(one, keys[0]));
        Small(k, c.Words, 2);
        ASSERT_TRUE(c.Multiple(k, keys[1]));
        ASSERT_TRUE(k.ShiftRightFrom(c.Domain.N, 1));  // (n - 1) / 2
        ASSERT_TRUE(c.Multiple(k, keys[2]));
        ASSERT_EQ(0, k.Add(one));  // (n + 1) / 2
        ASSERT_TRUE(c.Multiple(k, keys[3]));
        Pseudorandom(k, c.Words, bytes, 7u * type);
        ASSERT_TRUE(c.Multiple(k, keys[4]));

        std::vector<BigNumber> scalars(9);
        Small(scalars[0], c.Words, 0);
        Small(scalars[1], c.Words, 1);
        Small(scalars[2], c.Words, 2);
        Below(scalars[3], c.Domain.N, 1);
        Below(scalars[4], c.Domain.N, 2);
        Pseudorandom(scalars[5], c.Words, bytes, 11u * type);
        Pseudorandom(scalars[6], c.Words, bytes, 13u * type);
        Small(scalars[7], c.Words, 0xffffffffu);  // a run of ones: NAF carries
        Below(scalars[8], c.Domain.N, 0x7f);
        for (size_t key = 0; key < keys.size(); ++key)
        {
            for (size_t i = 0; i < scalars.size(); ++i)
            {
                for (size_t j = 0; j < scalars.size(); ++j)
                {
                    SCOPED_TRACE(testing::Message() << "key " << key << " u1 " << i << " u2 " << j);
                    EccPoint expected;
                    const bool finite = c.PlainSum(scalars[i], scalars[j], keys[key], expected);
                    BigNumber x;
                    const auto outcome =
                        c.Verifier->MultiplyJoint(scalars[i], scalars[j], keys[key].X, keys[key].Y, x);
                    if (!finite)
                    {
                        EXPECT_EQ(NistCurveVerifier::Outcome::Infinity, outcome);
                        continue;
                    }
                    ASSERT_EQ(NistCurveVerifier::Outcome::Point, outcome);
                    EXPECT_TRUE(x.Equals(expected.X));
                }
            }
        }
        // Opposite halves: u1 G + (n - u1) G is the point at infinity.
        BigNumber u2;
        ASSERT_TRUE(u2.Assign(c.Domain.N));
        ASSERT_EQ(0, u2.Subtract(scalars[5]));
        BigNumber x;
        EXPECT_EQ(NistCurveVerifier::Outcome::Infinity,
                  c.Verifier->MultiplyJoint(scalars[5], u2, keys[0].X, keys[0].Y, x));
    }
}

TEST(NistCurveVerifierTest, KeysOffTheCurveOrOutOfRangeAreLeftToThePlainPath)
{
    for (int type = 1; type <= 3; ++type)
    {
        SCOPED_TRACE(type);
        Curve c(type);
        ASSERT_NE(nullptr, c.Verifier);
        BigNumber one, y, x;
        Small(one, c.Words, 1);
        ASSERT_TRUE(y.Assign(c.Domain.Gy));
        ASSERT_EQ(0, y.Add(one));
        EXPECT_EQ(NistCurveVerifier::Outcome::NotApplicable,
                  c.Verifier->MultiplyJoint(one, one, c.Domain.Gx, y, x));
        EXPECT_EQ(NistCurveVerifier::Outcome::NotApplicable,
                  c.Verifier->Verify(one, one, one, c.Domain.Gx, y));
        // A coordinate equal to p is not a residue.
        EXPECT_EQ(NistCurveVerifier::Outcome::NotApplicable,
                  c.Verifier->MultiplyJoint(one, one, c.Domain.P, c.Domain.Gy, x));
        // An s of 0 or not below n has no inverse modulo n.
        BigNumber zero, n;
        Small(zero, c.Words, 0);
        ASSERT_TRUE(n.Assign(c.Domain.N));
        for (const BigNumber* s : {&zero, &n})
        {
            EXPECT_EQ(NistCurveVerifier::Outcome::NotApplicable,
                      c.Verifier->Verify(one, one, *s, c.Domain.Gx, c.Domain.Gy));
        }
    }
}

/// r, s and the digest integer e of a signature that verifies for key Q
/// under the plain arithmetic, made backwards from chosen u1, u2: r is the x
/// of u1 G + u2 Q modulo n, s = r / u2 and e = u1 s.
struct MadeSignature
{
    BigNumber E, R, S;
};

void MakeSignature(Curve& c, const BigNumber& u1, const BigNumber& u2, const EccPoint& q, MadeSignature& out)
{
    EccPoint sum;
    ASSERT_TRUE(c.PlainSum(u1, u2, q, sum));
    BigNumber quotient, inverse;
    ASSERT_TRUE(quotient.Mod(out.R, sum.X, c.Domain.N));
    ModularArithmetic order(&c.Domain.N);
    ASSERT_TRUE(inverse.ModInverse(u2, c.Domain.N));
    ASSERT_TRUE(order.Multiply(out.S, out.R, inverse));
    ASSERT_TRUE(order.Multiply(out.E, u1, out.S));
}

EccStatus VerifyWithKey(int type, const EccPoint& q, const MadeSignature& signature)
{
    ECCDSA key(type);
    const int length = key.GetDomain().CoordinateLength;
    std::vector<uint8_t> point(static_cast<size_t>(2 * length + 1));
    point[0] = 0x04;
    EXPECT_TRUE(q.X.ToBytes(point.data() + 1, length));
    EXPECT_TRUE(q.Y.ToBytes(point.data() + 1 + length, length));
    ByteArray bytes;
    bytes.Assign(static_cast<int64_t>(point.size()), point.data());
    EXPECT_TRUE(key.ImportPublicKey(bytes));
    std::vector<uint8_t> digest(static_cast<size_t>(length));
    EXPECT_TRUE(signature.E.ToBytes(digest.data(), digest.size()));
    return key.VerifyDigest(digest.data(), digest.size(), signature.R, signature.S);
}

TEST(NistCurveVerifierTest, SignaturesGiveThePlainArithmeticsResultOnAndOffTheCurve)
{
    for (int type = 1; type <= 3; ++type)
    {
        SCOPED_TRACE(type);
        Curve c(type);
        const int bytes = c.Domain.CoordinateLength;
        BigNumber u1, u2, k;
        Pseudorandom(u1, c.Words, bytes, 23u * type);
        Pseudorandom(u2, c.Words, bytes, 29u * type);
        Pseudorandom(k, c.Words, bytes, 31u * type);
        EccPoint onCurve;
        ASSERT_TRUE(c.Multiple(k, onCurve));
        // A key point with y changed is off the curve; the plain arithmetic
        // still accepts a signature made for it with the same arithmetic.
        EccPoint offCurve;
        ASSERT_TRUE(offCurve.X.Assign(onCurve.X) && offCurve.Y.Assign(onCurve.Y) &&
                    offCurve.Z.Assign(onCurve.Z));
        BigNumber one;
        Small(one, c.Words, 1);
        ASSERT_EQ(0, offCurve.Y.Add(one));
        for (const EccPoint* q : {&onCurve, &offCurve})
        {
            SCOPED_TRACE(q == &onCurve ? "on the curve" : "off the curve");
            MadeSignature signature;
            MakeSignature(c, u1, u2, *q, signature);
            EXPECT_EQ(EccStatus::Valid, VerifyWithKey(type, *q, signature));
            ASSERT_EQ(0, signature.E.Add(one));
            EXPECT_EQ(EccStatus::Mismatch, VerifyWithKey(type, *q, signature));
        }
        // e = n - r with Q = G puts (e + r)/s G at infinity.
        EccPoint g;
        ASSERT_TRUE(c.Multiple(one, g));
        MadeSignature atInfinity;
        Pseudorandom(atInfinity.R, c.Words, bytes, 37u * type);
        Pseudorandom(atInfinity.S, c.Words, bytes, 41u * type);
        ASSERT_TRUE(atInfinity.E.Assign(c.Domain.N));
        ASSERT_EQ(0, atInfinity.E.Subtract(atInfinity.R));
        EXPECT_EQ(NistCurveVerifier::Outcome::Infinity,
                  c.Verifier->Verify(atInfinity.E, atInfinity.R, atInfinity.S, g.X, g.Y));
        EXPECT_EQ(EccStatus::Mismatch, VerifyWithKey(type, g, atInfinity));
        // s = 0 reaches the plain path, which finds no inverse.
        MadeSignature zeroS;
        ASSERT_TRUE(zeroS.E.Assign(atInfinity.E) && zeroS.R.Assign(atInfinity.R));
        Small(zeroS.S, c.Words, 0);
        EXPECT_EQ(EccStatus::Mismatch, VerifyWithKey(type, g, zeroS));
    }
}

TEST(NistCurveVerifierTest, ThreadsThatMeetTheTablesFirstTogetherAllVerify)
{
    // Each test runs in its own process, so these threads are the first to
    // ask for the curves' tables.
    struct Case
    {
        const char* Name;
        int CurveType;
        int HashId;
    };
    const Case cases[] = {{"P-256", 1, 5}, {"P-384", 2, 6}, {"P-521", 3, 7}};
    const auto message = Testing::ReadTestData("message.txt");
    std::vector<std::unique_ptr<ECCDSA>> keys;
    std::vector<std::vector<uint8_t>> digests, signatures;
    for (const auto& c : cases)
    {
        keys.push_back(std::make_unique<ECCDSA>(c.CurveType));
        ASSERT_TRUE(keys.back()->ImportPublicKey(
            Testing::ToByteArray(Testing::ReadTestData(std::string("ecdsa-") + c.Name + ".pub"))));
        auto hash = CreateHashAlgorithm(c.HashId);
        const uint8_t* digest = ComputeHash(hash.Get(), message.data(), 0, message.size());
        digests.emplace_back(digest, digest + hash->GetHashSize());
        signatures.push_back(Testing::ReadTestData(std::string("ecdsa-") + c.Name + ".sig"));
    }
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<int> valid(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                start.arrive_and_wait();
                for (size_t i = 0; i < keys.size(); ++i)
                {
                    size_t curve = (i + static_cast<size_t>(t)) % keys.size();
                    if (keys[curve]->VerifySignature(Testing::ToByteArray(digests[curve]),
                                                     Testing::ToByteArray(signatures[curve])) ==
                        EccStatus::Valid)
                        ++valid[t];
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(3, valid[t]) << "thread " << t;
}

TEST(NistCurveVerifierTest, ASumWhoseXIsNotBelowNMatchesItsReduction)
{
    for (int type = 1; type <= 3; ++type)
    {
        SCOPED_TRACE(type);
        Curve c(type);
        // The first x from n + 1 upward on the curve (r = x - n must not be
        // 0): y = (x^3 + a x + b)^((p+1)/4) when that squares back (every
        // curve's p is 3 mod 4).
        ModularArithmetic field(&c.Domain.P);
        BigNumber one, quarter, exponent, x, y, rhs, t, square;
        Small(one, c.Words, 1);
        Small(quarter, c.Words, 0);
        ASSERT_TRUE(exponent.Assign(c.Domain.P));
        ASSERT_EQ(0, exponent.Add(one));
        ASSERT_TRUE(quarter.ShiftRightFrom(exponent, 2));
        ASSERT_TRUE(x.Assign(c.Domain.N));
        ASSERT_EQ(0, x.Add(one));
        bool found = false;
        for (int attempt = 0; attempt < 200 && !found; ++attempt)
        {
            ASSERT_TRUE(field.Multiply(rhs, x, x));
            ASSERT_TRUE(field.Add(rhs, c.Domain.A));
            ASSERT_TRUE(field.Multiply(t, rhs, x));
            ASSERT_TRUE(field.AddCopy(rhs, t, c.Domain.B));
            ASSERT_TRUE(y.ModExp(rhs, quarter, c.Domain.P));
            ASSERT_TRUE(field.Multiply(square, y, y));
            found = square.Equals(rhs) && !y.IsZero();
            if (!found)
            {
                ASSERT_EQ(0, x.Add(one));
            }
        }
        ASSERT_TRUE(found);
        EccPoint q;
        ASSERT_TRUE(q.X.Assign(x) && q.Y.Assign(y) && q.Z.Assign(one));
        // e = 0 and s = r make u1 = 0 and u2 = 1: the sum is Q, whose x
        // reduced modulo n is x - n.
        MadeSignature signature;
        Small(signature.E, c.Words, 0);
        ASSERT_TRUE(signature.R.Assign(x));
        ASSERT_EQ(0, signature.R.Subtract(c.Domain.N));
        ASSERT_TRUE(signature.S.Assign(signature.R));
        EXPECT_EQ(NistCurveVerifier::Outcome::Match,
                  c.Verifier->Verify(signature.E, signature.R, signature.S, q.X, q.Y));
        EXPECT_EQ(EccStatus::Valid, VerifyWithKey(type, q, signature));
        ASSERT_EQ(0, signature.R.Add(one));
        EXPECT_EQ(EccStatus::Mismatch, VerifyWithKey(type, q, signature));
    }
}

/// The low N words of a number.
template <int N>
std::array<uint64_t, N> ToElement(const BigNumber& x)
{
    std::array<uint64_t, N> e{};
    for (int i = 0; i < N; ++i)
        e[i] = x.GetWords()[i];
    return e;
}

/// The field operations against the big-number ones for one modulus.
template <int N, MontgomeryForm Form>
void CheckField(const BigNumber& modulus)
{
    using Field = MontgomeryField<N, Form>;
    using Element = typename Field::Element;
    const int words = static_cast<int>(modulus.GetWordCount());
    Field field;
    ASSERT_TRUE(field.Init(ToElement<N>(modulus)));
    ModularArithmetic reference(&modulus);
    std::vector<BigNumber> values(7);
    Small(values[0], words, 0);
    Small(values[1], words, 1);
    Below(values[2], modulus, 1);
    Below(values[3], modulus, 2);
    // Three words of ones: every column product carries across words.
    Small(values[6], words, 0);
    for (int i = 0; i < 3; ++i)
        values[6].GetWords()[i] = ~uint64_t{0};
    for (int i = 4; i < 6; ++i)
    {
        BigNumber wide, quotient;
        Pseudorandom(wide, words, 8 * words, 43u * N + i);
        ASSERT_TRUE(quotient.Mod(values[i], wide, modulus));
    }
    // All ones in the N words: the largest left factor of Mul.
    Element allOnes;
    allOnes.fill(~uint64_t{0});
    BigNumber allOnesNumber;
    ASSERT_TRUE(allOnesNumber.SetWordCount(static_cast<uint32_t>(words)));
    allOnesNumber.SetSmall(0);
    for (int i = 0; i < N; ++i)
        allOnesNumber.GetWords()[i] = ~uint64_t{0};
    for (size_t i = 0; i < values.size(); ++i)
    {
        const Element a = ToElement<N>(values[i]);
        Element aMont;
        field.ToMontgomery(aMont, a);
        for (size_t j = 0; j < values.size(); ++j)
        {
            SCOPED_TRACE(testing::Message() << "a " << i << " b " << j);
            const Element b = ToElement<N>(values[j]);
            Element bMont, product, sum, difference;
            field.ToMontgomery(bMont, b);
            field.Mul(product, a, bMont);
            BigNumber expected, copy;
            ASSERT_TRUE(expected.ModMultiply(values[i], values[j], modulus));
            EXPECT_EQ(ToElement<N>(expected), product);
            field.Add(sum, a, b);
            ASSERT_TRUE(reference.AddCopy(expected, values[i], values[j]));
            EXPECT_EQ(ToElement<N>(expected), sum);
            field.Sub(difference, a, b);
            ASSERT_TRUE(reference.SubtractCopy(expected, values[i], values[j]));
            EXPECT_EQ(ToElement<N>(expected), difference);
            field.Mul(product, allOnes, bMont);
            ASSERT_TRUE(copy.Assign(allOnesNumber));
            ASSERT_TRUE(expected.ModMultiply(copy, values[j], modulus));
            EXPECT_EQ(ToElement<N>(expected), product);
        }
        Element square, plain;
        field.Sqr(square, aMont);
        field.FromMontgomery(plain, square);
        BigNumber expected;
        ASSERT_TRUE(expected.ModMultiply(values[i], values[i], modulus));
        EXPECT_EQ(ToElement<N>(expected), plain);
        Element plainOne{};
        plainOne[0] = 1;
        Element inverse, one;
        if (i != 0)
        {
            field.Invert(inverse, aMont);
            field.Mul(one, inverse, aMont);
            EXPECT_EQ(field.MontgomeryOne(), one);
            // The plain inverse: a a^-1 R / R = 1.
            ASSERT_TRUE(field.InvertVariableTime(inverse, a));
            field.Mul(one, inverse, aMont);
            EXPECT_EQ(plainOne, one);
        }
        else
        {
            EXPECT_FALSE(field.InvertVariableTime(inverse, a));
        }
    }
    // The modulus itself is no residue.
    Element inverse;
    EXPECT_FALSE(field.InvertVariableTime(inverse, field.Modulus()));
}

TEST(MontgomeryFieldTest, OperationsAgreeWithTheBigNumbersForEveryPrimeAndOrder)
{
    EccCurveParameters p256, p384, p521;
    ASSERT_TRUE(p256.Load(1));
    ASSERT_TRUE(p384.Load(2));
    ASSERT_TRUE(p521.Load(3));
    using enum MontgomeryForm;
    CheckField<4, P256>(p256.P);
    CheckField<4, Generic>(p256.P);
    CheckField<4, Generic>(p256.N);
    CheckField<6, Generic>(p384.P);
    CheckField<6, Generic>(p384.N);
    CheckField<9, P521>(p521.P);
    CheckField<9, Generic>(p521.P);
    CheckField<9, Generic>(p521.N);
    // The special forms refuse any other modulus.
    EXPECT_FALSE((MontgomeryField<4, P256>().Init(ToElement<4>(p256.N))));
    EXPECT_FALSE((MontgomeryField<9, P521>().Init(ToElement<9>(p521.N))));
}

}  // namespace
}  // namespace Brix::Pki
