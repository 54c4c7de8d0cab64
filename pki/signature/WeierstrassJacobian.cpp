/*
 * Computes with points of a curve y^2 = x^3 + ax + b while putting off division to the end.
 * ScalarMultiply drives Add and Double, Add asks Classify whether its general formula applies, and
 * ToAffine does the single inversion. These operations share the scratch array T, so a value left
 * there must not be expected to survive a call to another of them. Field steps return nothing: a
 * failure shows only in Ok, which has to be read before a computed value is used.
 */
#include "pki/signature/WeierstrassJacobian.h"

namespace Brix::Pki
{

// Runs after the step, so the width measured is the one the step left in the result. Ok is only
// and-ed here, so a later success cannot bring it back.
void WeierstrassJacobian::Check(bool stepOk, const BigNumber& result)
{
    Ok = Ok && stepOk && Fits(result);
}

void WeierstrassJacobian::Mul(BigNumber& dst, const BigNumber& x, const BigNumber& y)
{
    // The && chain stops before the arithmetic when an operand has the wrong width, and Check then
    // clears Ok.
    if (Ok)
        Check(Fits(x) && Fits(y) && ModularArithmetic::Multiply(dst, x, y), dst);
}

void WeierstrassJacobian::AddTo(BigNumber& dst, const BigNumber& x, const BigNumber& y)
{
    if (Ok)
        Check(Fits(x) && Fits(y) && ModularArithmetic::AddCopy(dst, x, y), dst);
}

void WeierstrassJacobian::SubFrom(BigNumber& dst, const BigNumber& x, const BigNumber& y)
{
    if (Ok)
        Check(Fits(x) && Fits(y) && ModularArithmetic::SubtractCopy(dst, x, y), dst);
}

void WeierstrassJacobian::MulSmall(BigNumber& dst, const BigNumber& x, int k)
{
    if (Ok)
        Check(Fits(x) && ModularArithmetic::MultiplySmall(dst, x, k), dst);
}

// Compares affine coordinates without inverting: X1/Z1^2 = X2/Z2^2 exactly when X1 Z2^2 = X2 Z1^2,
// and likewise for Y with cubes. This holds only for nonzero Z, so Add handles infinity before
// calling.
int WeierstrassJacobian::Classify(const EccPoint& p, const EccPoint& q)
{
    // U1 = X1 Z2^2 (T2), S1 = Y1 Z2^3 (T4), U2 = X2 Z1^2 (T3), S2 = Y2 Z1^3
    // (T5), Z1^2 in T0 and Z2^2 in T1: Add goes on from these.
    Sqr(T[1], q.Z);
    Mul(T[2], p.X, T[1]);
    Mul(T[6], T[1], q.Z);
    Mul(T[4], p.Y, T[6]);
    Sqr(T[0], p.Z);
    Mul(T[3], q.X, T[0]);
    Mul(T[6], T[0], p.Z);
    Mul(T[5], q.Y, T[6]);
    // Once a step has failed, later ones are skipped and T holds stale values, so comparing them
    // would mean nothing.
    if (!Ok)
        return 3;
    if (!T[2].Equals(T[3]))
        return 0;
    if (T[4].Equals(T[5]))
        return 1;
    // With equal x, the points are opposite when S1 + S2 is 0 modulo p.
    AddTo(T[6], T[4], T[5]);
    if (!Ok)
        return 3;
    return T[6].IsZero() ? 2 : 0;
}

bool WeierstrassJacobian::IsOnCurve(const EccPoint& point)
{
    if (!Ok)
        return false;
    if (point.Z.IsZero())
        return true;
    // Checks the curve equation multiplied by Z^6: Y^2 = X^3 + a X Z^4 + b Z^6. The right side
    // gathers in r.
    BigNumber& z2 = T[0];
    BigNumber& z4 = T[1];
    BigNumber& z6 = T[2];
    BigNumber& r = T[3];
    BigNumber& l = T[4];
    Sqr(z2, point.Z);
    Sqr(z4, z2);
    Mul(z6, z4, z2);
    Mul(r, z6, Curve.B);
    Mul(l, z4, Curve.A);
    Mul(l, l, point.X);
    AddTo(r, r, l);
    Sqr(l, point.X);
    Mul(l, l, point.X);
    AddTo(r, r, l);
    if (!Fits(point.Y))
        return false;
    Sqr(l, point.Y);
    return Ok && r.Equals(l);
}

bool WeierstrassJacobian::Double(EccPoint& point)
{
    if (!Ok)
        return false;
    if (point.Z.IsZero())
        return true;
    // Y1 is needed again for Z3, after point.Y has been overwritten with Y3.
    if (!T[0].Assign(point.Y))
    {
        Ok = false;
        return false;
    }
    // Example modulo 97 with a = 2 and point (3, 6, 1): S = 44, M = 29, X3 = 74, Y3 = 14, Z3 = 12,
    // which is the affine point (80, 10).
    BigNumber &xx = T[1], &yy = T[2], &yyyy = T[3], &zz = T[4], &s = T[5], &m = T[6], &t = T[7];
    Sqr(xx, point.X);
    Sqr(yy, point.Y);
    Sqr(yyyy, yy);
    Sqr(zz, point.Z);
    // S = 2 ((X1 + YY)^2 - XX - YYYY)
    AddTo(s, point.X, yy);
    Sqr(s, s);
    SubFrom(s, s, xx);
    SubFrom(s, s, yyyy);
    AddTo(s, s, s);
    // M = 3 XX + a ZZ^2
    MulSmall(m, xx, 3);
    Sqr(t, zz);
    Mul(t, t, Curve.A);
    AddTo(m, m, t);
    // X3 = M^2 - 2 S
    Sqr(point.X, m);
    AddTo(t, s, s);
    SubFrom(point.X, point.X, t);
    // Y3 = M (S - X3) - 8 YYYY
    SubFrom(point.Y, s, point.X);
    Mul(point.Y, point.Y, m);
    MulSmall(t, yyyy, 8);
    SubFrom(point.Y, point.Y, t);
    // Z3 = (Y1 + Z1)^2 - YY - ZZ
    AddTo(point.Z, T[0], point.Z);
    Sqr(point.Z, point.Z);
    SubFrom(point.Z, point.Z, yy);
    SubFrom(point.Z, point.Z, zz);
    return Ok;
}

bool WeierstrassJacobian::Add(EccPoint& p, const EccPoint& q)
{
    if (!Ok)
        return false;
    if (p.Z.IsZero())
        return Copy(p, q);
    if (q.Z.IsZero())
        return true;
    // The general formula multiplies Z3 by H = U2 - U1, so equal points would come out as
    // infinity. They must go to Double instead.
    switch (Classify(p, q))
    {
        case 2:
            return SetInfinity(p);
        case 1:
            return Double(p);
        case 3:
            return false;
        default:
            break;
    }
    BigNumber &z1z1 = T[0], &z2z2 = T[1], &u1 = T[2], &u2 = T[3], &s1 = T[4], &s2 = T[5], &h = T[6],
              &i = T[7], &j = T[8], &r = T[9], &v = T[10], &t = T[11];
    Sqr(z1z1, p.Z);
    Sqr(z2z2, q.Z);
    Mul(u1, p.X, z2z2);
    Mul(u2, q.X, z1z1);
    Mul(s1, q.Z, z2z2);
    Mul(s1, s1, p.Y);
    Mul(s2, p.Z, z1z1);
    Mul(s2, s2, q.Y);
    SubFrom(h, u2, u1);
    AddTo(i, h, h);
    Sqr(i, i);
    Mul(j, h, i);
    SubFrom(r, s2, s1);
    AddTo(r, r, r);
    Mul(v, u1, i);
    // X3 = r^2 - J - 2 V
    Sqr(p.X, r);
    SubFrom(p.X, p.X, j);
    AddTo(t, v, v);
    SubFrom(p.X, p.X, t);
    // Y3 = r (V - X3) - 2 S1 J
    SubFrom(p.Y, v, p.X);
    Mul(p.Y, p.Y, r);
    Mul(t, s1, j);
    AddTo(t, t, t);
    SubFrom(p.Y, p.Y, t);
    // Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) H
    AddTo(p.Z, p.Z, q.Z);
    Sqr(p.Z, p.Z);
    SubFrom(p.Z, p.Z, z1z1);
    SubFrom(p.Z, p.Z, z2z2);
    Mul(p.Z, p.Z, h);
    return Ok;
}

bool WeierstrassJacobian::SetInfinity(EccPoint& point)
{
    uint32_t n = static_cast<uint32_t>(Curve.ElementWords);
    if (!point.X.SetWordCount(n) || !point.Y.SetWordCount(n) || !point.Z.SetWordCount(n))
    {
        Ok = false;
        return false;
    }
    point.X.SetSmall(0);
    point.Y.SetSmall(1);
    point.Z.SetSmall(0);
    return Ok;
}

bool WeierstrassJacobian::Copy(EccPoint& destination, const EccPoint& source)
{
    if (&destination == &source)
        return Ok;
    if (!destination.X.Assign(source.X) || !destination.Y.Assign(source.Y) || !destination.Z.Assign(source.Z))
    {
        Ok = false;
        return false;
    }
    return Ok;
}

bool WeierstrassJacobian::ScalarMultiply(EccPoint& result, const EccPoint& point, const BigNumber& k)
{
    if (!Ok || IsInfinity(point) || k.IsNegative())
        return false;
    // Holds 2^bit times the point. It is copied before result is reset, so result and point may be
    // the same object.
    EccPoint running;
    if (!Copy(running, point) || !SetInfinity(result))
        return false;
    uint32_t bits = k.GetBitLength();
    for (uint32_t bit = 0; bit < bits; ++bit)
    {
        // For k = 5, binary 101, bit 0 adds P, bit 1 adds nothing and bit 2 adds 4P. For k = 0 the
        // loop does not run and the result stays at infinity.
        if (k.TestBit(bit) && !Add(result, running))
            return false;
        if (!Double(running))
            return false;
    }
    return Ok;
}

bool WeierstrassJacobian::ToAffine(EccPoint& destination, const EccPoint& source)
{
    if (!Ok)
        return false;
    if (source.Z.IsOne())
        return Copy(destination, source);
    BigNumber &w = T[0], &w2 = T[1];
    // Zero has no inverse, so infinity has no affine form.
    if (!w.ModInverse(source.Z, *Modulus))
    {
        Ok = false;
        return false;
    }
    Check(true, w);
    Sqr(w2, w);
    Mul(destination.X, source.X, w2);
    // w turns from 1/Z into 1/Z^3 here, so X must be scaled first, while w2 is 1/Z^2.
    Mul(w, w, w2);
    Mul(destination.Y, source.Y, w);
    if (!destination.Z.SetWordCount(source.Z.GetWordCount()))
    {
        Ok = false;
        return false;
    }
    destination.Z.SetSmall(1);
    return Ok;
}

}  // namespace Brix::Pki
