/*
 * Checks point arithmetic in Jacobian coordinates on three curves, and the modular arithmetic for
 * their primes, against known multiples of the base point. CurveFixture loads a curve and copies
 * its base point G, and the tests then double, add and multiply G. A point has many Jacobian
 * forms, so results are brought to affine form with ToAffine before they are compared with the
 * table. Raw coordinates are compared only where the result must be an unchanged copy.
 */
#include "pki/signature/WeierstrassJacobian.h"

#include <gtest/gtest.h>

#include "pki/testing/Hex.h"

namespace Brix::Pki
{
namespace
{

// The type is the number given to EccCurveParameters::Load. Coordinates are compared as text, so
// they must be lower case and keep their leading zeros up to the curve's coordinate length, such
// as 64 digits for the 32 bytes of type 1.
struct CurveCase
{
    int type;
    const char* x2;
    const char* y2;
    const char* x3;
    const char* y3;
};

// Affine coordinates of 2G and 3G.
const CurveCase kCurves[] = {
    {1, "7cf27b188d034f7e8a52380304b51ac3c08969e277f21b35a60b48fc47669978",
     "07775510db8ed040293d9ac69f7430dbba7dade63ce982299e04b79d227873d1",
     "5ecbe4d1a6330a44c8f7ef951d4bf165e6c6b721efada985fb41661bc6e7fd6c",
     "8734640c4998ff7e374b06ce1a64a2ecd82ab036384fb83d9a79b127a27d5032"},
    {2, "08d999057ba3d2d969260045c55b97f089025959a6f434d651d207d19fb96e9e4fe0e86ebe0e64f85b96a9c75295df61",
     "8e80f1fa5b1b3cedb7bfe8dffd6dba74b275d875bc6cc43e904e505f256ab4255ffd43e94d39e22d61501e700a940e80",
     "077a41d4606ffa1464793c7e5fdc7d98cb9d3910202dcd06bea4f240d3566da6b408bbae5026580d02d7e5c70500c831",
     "c995f7ca0b0c42837d0bbe9602a9fc998520b41c85115aa5f7684c0edc111eacc24abd6be4b5d298b65f28600a2f1df1"},
    {3,
     "00433c219024277e7e682fcb288148c282747403279b1ccc06352c6e5505d769be97b3b204da6ef55507aa104a3a35c5af41cf2"
     "fa364d60f"
     "d967f43e3933ba6d783d",
     "00f4bb8cc7f86db26700a7f3eceeeed3f0b5c6b5107c4da97740ab21a29906c42dbbb3e377de9f251f6b93937fa99a3248f4eaf"
     "cbe95edc0"
     "f4f71be356d661f41b02",
     "01a73d352443de29195dd91d6a64b5959479b52a6e5b123d9ab9e5ad7a112d7a8dd1ad3f164a3a4832051da6bd16b59fe21baeb"
     "490862c32"
     "ea05a5919d2ede37ad7d",
     "013e9b03b97dfa62ddd9979f86c6cab814f2f1557fa82a9d0317d2f8ab1fa355ceec2e2dd4cf8dc575b02d5aced1dec3c70cf10"
     "5c9bc93a5"
     "90425f588ca1ee86c0e5"},
};

// Writes exactly length bytes, so small values keep their leading zeros; a value that does not fit
// fails the expectation.
std::string Hex(const BigNumber& n, size_t length)
{
    std::vector<uint8_t> bytes(length);
    EXPECT_TRUE(n.ToBytes(bytes.data(), length));
    return Testing::ToHex(bytes.data(), length);
}

// Holds a curve's parameters and its base point as a modifiable EccPoint. A constructor cannot use
// ASSERT, so a failed load is reported but the test carries on.
class CurveFixture
{
public:
    explicit CurveFixture(int type)
    {
        EXPECT_TRUE(Curve.Load(type));
        EXPECT_TRUE(G.X.Assign(Curve.Gx));
        EXPECT_TRUE(G.Y.Assign(Curve.Gy));
        EXPECT_TRUE(G.Z.Assign(Curve.Gz));
    }
    EccCurveParameters Curve;
    EccPoint G;
};

TEST(WeierstrassJacobianTest, BasePointsLieOnTheirCurves)
{
    for (const auto& c : kCurves)
    {
        SCOPED_TRACE(c.type);
        CurveFixture f(c.type);
        WeierstrassJacobian curve(f.Curve);
        EXPECT_TRUE(curve.IsOnCurve(f.G));
        EccPoint infinity;
        ASSERT_TRUE(curve.SetInfinity(infinity));
        EXPECT_TRUE(curve.IsOnCurve(infinity));
        EccPoint off;
        ASSERT_TRUE(curve.Copy(off, f.G));
        BigNumber one;
        // The word count is set before the value, because operands must be as wide as the curve's
        // elements.
        ASSERT_TRUE(one.SetWordCount(f.Curve.ElementWords));
        one.SetSmall(1);
        ModularArithmetic field(&f.Curve.P);
        // For a given X and Z only Y and its negative satisfy the curve equation, so adding 1 to Y
        // moves G off the curve.
        ASSERT_TRUE(field.Add(off.Y, one));
        EXPECT_FALSE(curve.IsOnCurve(off));
        // A point off the curve is an ordinary answer and must not put the object into its failed
        // state.
        EXPECT_TRUE(curve.IsOk());
    }
}

TEST(WeierstrassJacobianTest, DoubleAndAddGiveTwoGAndThreeG)
{
    for (const auto& c : kCurves)
    {
        SCOPED_TRACE(c.type);
        CurveFixture f(c.type);
        WeierstrassJacobian curve(f.Curve);
        size_t length = f.Curve.CoordinateLength;
        EccPoint twice, sum, affine;
        ASSERT_TRUE(curve.Copy(twice, f.G));
        ASSERT_TRUE(curve.Double(twice));
        EXPECT_TRUE(curve.IsOnCurve(twice));
        ASSERT_TRUE(curve.ToAffine(affine, twice));
        EXPECT_EQ(c.x2, Hex(affine.X, length));
        EXPECT_EQ(c.y2, Hex(affine.Y, length));
        // Add(P, P) doubles.
        ASSERT_TRUE(curve.Copy(sum, f.G));
        // For equal inputs the general Jacobian addition formulas give Z = 0, so without a
        // separate doubling path this sum would come out as infinity.
        ASSERT_TRUE(curve.Add(sum, f.G));
        ASSERT_TRUE(curve.ToAffine(affine, sum));
        EXPECT_EQ(c.x2, Hex(affine.X, length));
        // Adds G to the doubled point itself and not to its affine copy, so the result 3G also
        // shows that Add accepts the output of Double.
        ASSERT_TRUE(curve.Add(twice, f.G));
        ASSERT_TRUE(curve.ToAffine(affine, twice));
        EXPECT_EQ(c.x3, Hex(affine.X, length));
        EXPECT_EQ(c.y3, Hex(affine.Y, length));
    }
}

TEST(WeierstrassJacobianTest, InfinityAndInverseCases)
{
    CurveFixture f(1);
    WeierstrassJacobian curve(f.Curve);
    EccPoint p, infinity, negative;
    ASSERT_TRUE(curve.SetInfinity(infinity));
    ASSERT_TRUE(curve.Double(infinity));
    EXPECT_TRUE(WeierstrassJacobian::IsInfinity(infinity));
    // P at infinity takes a copy of Q; Q at infinity leaves P.
    ASSERT_TRUE(curve.SetInfinity(p));
    ASSERT_TRUE(curve.Add(p, f.G));
    EXPECT_TRUE(p.X.Equals(f.G.X));
    ASSERT_TRUE(curve.Add(p, infinity));
    EXPECT_TRUE(p.X.Equals(f.G.X));
    // Classify tells apart the pairs that general addition cannot handle: 1 for equal points, 2
    // for a point and its inverse.
    EXPECT_EQ(1, curve.Classify(p, f.G));
    ASSERT_TRUE(curve.Copy(negative, f.G));
    // Negating Y alone gives the inverse point; X and Z stay as they are.
    ASSERT_TRUE(curve.Negate(negative.Y));
    EXPECT_EQ(2, curve.Classify(p, negative));
    ASSERT_TRUE(curve.Add(p, negative));
    EXPECT_TRUE(WeierstrassJacobian::IsInfinity(p));
    // Infinity reached through Add has Y = 1, not leftover coordinates.
    EXPECT_TRUE(p.Y.IsOne());
}

TEST(WeierstrassJacobianTest, ScalarMultiplyByTheOrderEndsAtInfinity)
{
    for (const auto& c : kCurves)
    {
        SCOPED_TRACE(c.type);
        CurveFixture f(c.type);
        WeierstrassJacobian curve(f.Curve);
        EccPoint result, affine;
        // N is the order of G, so N times G has to end exactly at infinity.
        ASSERT_TRUE(curve.ScalarMultiply(result, f.G, f.Curve.N));
        EXPECT_TRUE(WeierstrassJacobian::IsInfinity(result));
        BigNumber k;
        ASSERT_TRUE(k.SetWordCount(f.Curve.ElementWords));
        // 3 is binary 11, so this takes both a doubling and an addition and must agree with the
        // table's 3G.
        k.SetSmall(3);
        ASSERT_TRUE(curve.ScalarMultiply(result, f.G, k));
        ASSERT_TRUE(curve.ToAffine(affine, result));
        EXPECT_EQ(c.x3, Hex(affine.X, f.Curve.CoordinateLength));
        k.SetSmall(1);
        ASSERT_TRUE(curve.ScalarMultiply(result, f.G, k));
        // Multiplying by 1 must return G's own X, so no conversion to affine form is needed here.
        EXPECT_TRUE(result.X.Equals(f.G.X));
        EccPoint infinity;
        ASSERT_TRUE(curve.SetInfinity(infinity));
        // Infinity is refused as an input point, although it is a valid result.
        EXPECT_FALSE(curve.ScalarMultiply(result, infinity, k));
    }
}

TEST(WeierstrassJacobianTest, AWrongWordCountFailsEveryLaterOperation)
{
    CurveFixture f(1);
    WeierstrassJacobian curve(f.Curve);
    EccPoint wide, p;
    ASSERT_TRUE(curve.Copy(wide, f.G));
    ASSERT_TRUE(curve.Copy(p, f.G));
    // Gives X a word count that differs from the curve's, which Double has to detect.
    ASSERT_TRUE(wide.X.Resize(6, false));
    EXPECT_FALSE(curve.Double(wide));
    // p is well formed; it fails because the object remembers the earlier error. After that even
    // IsOnCurve returns false for G, so a false result has meaning only while IsOk holds.
    EXPECT_FALSE(curve.Double(p));
    EXPECT_FALSE(curve.Add(p, f.G));
    EXPECT_FALSE(curve.IsOnCurve(f.G));
}

TEST(ModularArithmeticTest, SpecialPrimesAreRecognisedAndReduceFast)
{
    for (int type = 1; type <= 3; ++type)
    {
        SCOPED_TRACE(type);
        EccCurveParameters curve;
        ASSERT_TRUE(curve.Load(type));
        ModularArithmetic field(&curve.P);
        ModularArithmetic order(&curve.N);
        // The field primes are recognised under the same numbers as the curve types, while the
        // group orders give 0.
        EXPECT_EQ(type, field.GetSpecialPrime());
        EXPECT_EQ(0, order.GetSpecialPrime());
        BigNumber minusOne, one, square;
        ASSERT_TRUE(one.SetWordCount(curve.ElementWords));
        one.SetSmall(1);
        ASSERT_TRUE(minusOne.Assign(curve.P));
        ASSERT_EQ(0, minusOne.Subtract(one));
        // p - 1 is the largest reduced value, so its square is the largest product to reduce. It
        // stands for -1 and must give 1: with p = 7, 6 * 6 = 36 = 1.
        ASSERT_TRUE(field.Multiply(square, minusOne, minusOne));
        EXPECT_TRUE(square.IsOne());
        // (p - 1) * 2 = p - 2 = -2
        ASSERT_TRUE(field.MultiplySmall(square, minusOne, 2));
        BigNumber minusTwo;
        // A negative factor must still give a result in the range below p, or Equals would fail:
        // with p = 7, both 6 * 2 and 1 * -2 reduce to 5.
        ASSERT_TRUE(field.MultiplySmall(minusTwo, one, -2));
        EXPECT_TRUE(square.Equals(minusTwo));
    }
}

}  // namespace
}  // namespace Brix::Pki
