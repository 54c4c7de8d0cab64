#include "pki/signature/NistCurveVerifier.h"

#include "pki/signature/MontgomeryField.h"

namespace Brix::Pki
{

namespace
{

/// Window widths of the NAFs: odd multiples up to (2^(w-1) - 1) of the point.
constexpr int kBaseWindow = 7;
constexpr int kBaseTableSize = 1 << (kBaseWindow - 2);
constexpr int kKeyWindow = 5;
constexpr int kKeyTableSize = 1 << (kKeyWindow - 2);

template <int N>
class NistCurve final : public NistCurveVerifier
{
public:
    /// P-256 (four words) and P-521 (nine) have their primes' special forms;
    /// the orders are generic.
    using Field = MontgomeryField<N, N == 4   ? MontgomeryForm::P256
                                     : N == 9 ? MontgomeryForm::P521
                                              : MontgomeryForm::Generic>;
    using OrderField = MontgomeryField<N>;
    using Element = typename Field::Element;

    /// Builds the curve's fields and base table; IsReady tells whether it
    /// succeeded.
    explicit NistCurve(int curveType);

    bool IsReady() const { return Ready; }
    bool HasPrime(const BigNumber& p) const
    {
        Element value;
        return Load(p, value) && value == Fp.Modulus();
    }

    Outcome Verify(const BigNumber& e, const BigNumber& r, const BigNumber& s, const BigNumber& qx,
                   const BigNumber& qy) const override;
    Outcome MultiplyJoint(const BigNumber& u1, const BigNumber& u2, const BigNumber& qx, const BigNumber& qy,
                          BigNumber& x) const override;

private:
    struct Affine
    {
        Element X, Y;
    };
    /// Z = 0 is the point at infinity.
    struct Jacobian
    {
        Element X, Y, Z;
    };
    /// Signed digits of a width-w NAF, least significant first, with room
    /// for one digit above the scalar's words.
    struct Naf
    {
        int8_t Digits[64 * N + 1];
        int Length;
    };

    /// The low N words of a number whose higher words are zero.
    static bool Load(const BigNumber& number, Element& value);
    static void Recode(const Element& k, int width, Naf& naf);

    void Double(Jacobian& p) const;
    /// P += Q with Q affine (mixed addition) or Jacobian.
    void Add(Jacobian& p, const Affine& q) const;
    void Add(Jacobian& p, const Jacobian& q) const;
    /// For H = U2 - U1 = 0 (the same x) the sum is 2P when R = S2 - S1 = 0
    /// too, else the point at infinity: writes it and returns true.
    bool Coincide(Jacobian& p, const Element& h, const Element& r) const
    {
        if (!Field::IsZero(h))
            return false;
        if (Field::IsZero(r))
            Double(p);
        else
            p.Z = Element{};
        return true;
    }
    /// P += digit T where table holds the odd multiples T, 3T, 5T, ...
    template <class Point>
    void AddMultiple(Jacobian& p, const Point* table, int digit) const
    {
        if (digit == 0)
            return;
        Point term = table[(digit < 0 ? -digit : digit) / 2];
        if (digit < 0)
            Fp.Negate(term.Y, term.Y);
        Add(p, term);
    }
    bool IsOnCurve(const Element& x, const Element& y) const;
    /// u1 G + u2 Q with Q given in Montgomery form, in Jacobian form (Z = 0
    /// at infinity).
    Jacobian Joint(const Element& u1, const Element& u2, const Affine& q) const;
    /// Whether the affine x of p is the plain value x, given zz = Z^2.
    bool HasX(const Jacobian& p, const Element& zz, const Element& x) const
    {
        Element scaled;
        Fp.ToMontgomery(scaled, x);
        Fp.Mul(scaled, scaled, zz);
        return scaled == p.X;
    }
    /// Q in Montgomery form; false when a coordinate does not fit or is not
    /// below p, or Q is not on the curve.
    bool ImportPoint(const BigNumber& qx, const BigNumber& qy, Affine& q) const;

    Field Fp;
    OrderField Fn;
    Element B{};
    Affine BaseTable[kBaseTableSize];
    int ElementWords = 0;
    bool Ready = false;
};

template <int N>
bool NistCurve<N>::Load(const BigNumber& number, Element& value)
{
    const uint64_t* words = number.GetWords();
    if (!words)
        return false;
    value = Element{};
    for (uint32_t i = 0; i < number.GetWordCount(); ++i)
    {
        if (i < static_cast<uint32_t>(N))
            value[i] = words[i];
        else if (words[i] != 0)
            return false;
    }
    return true;
}

template <int N>
NistCurve<N>::NistCurve(int curveType)
{
    EccCurveParameters curve;
    Element p, a, b, n, gx, gy;
    if (!curve.Load(curveType) || !Load(curve.P, p) || !Load(curve.A, a) || !Load(curve.B, b) ||
        !Load(curve.N, n) || !Load(curve.Gx, gx) || !Load(curve.Gy, gy))
        return;
    ElementWords = curve.ElementWords;
    if (!Fp.Init(p) || !Fn.Init(n))
        return;
    // The doubling below is the one for a = -3, which all three curves have.
    Element three{};
    three[0] = 3;
    Element minusThree;
    Field::SubtractWords(minusThree, p, three);
    if (a != minusThree)
        return;
    Fp.ToMontgomery(B, b);
    Affine g;
    Fp.ToMontgomery(g.X, gx);
    Fp.ToMontgomery(g.Y, gy);
    // Odd multiples G, 3G, 5G, ... in Jacobian form, then each made affine.
    Jacobian twice{g.X, g.Y, Fp.MontgomeryOne()};
    Double(twice);
    Jacobian multiple{g.X, g.Y, Fp.MontgomeryOne()};
    for (int i = 0; i < kBaseTableSize; ++i)
    {
        if (i > 0)
            Add(multiple, twice);
        if (Field::IsZero(multiple.Z))
            return;
        Element zInverse, zInverse2, zInverse3;
        Fp.Invert(zInverse, multiple.Z);
        Fp.Sqr(zInverse2, zInverse);
        Fp.Mul(zInverse3, zInverse2, zInverse);
        Fp.Mul(BaseTable[i].X, multiple.X, zInverse2);
        Fp.Mul(BaseTable[i].Y, multiple.Y, zInverse3);
    }
    Ready = true;
}

template <int N>
void NistCurve<N>::Recode(const Element& k, int width, Naf& naf)
{
    // One word more than k: adding back a negative digit may carry out.
    uint64_t t[N + 1];
    for (int i = 0; i < N; ++i)
        t[i] = k[i];
    t[N] = 0;
    const uint64_t mask = (uint64_t{1} << width) - 1;
    const int64_t half = int64_t{1} << (width - 1);
    naf.Length = 0;
    for (;;)
    {
        uint64_t any = 0;
        for (int i = 0; i <= N; ++i)
            any |= t[i];
        if (any == 0)
            break;
        int64_t digit = 0;
        if (t[0] & 1)
        {
            digit = static_cast<int64_t>(t[0] & mask);
            if (digit >= half)
                digit -= int64_t{1} << width;
            if (digit > 0)
            {
                // The low bits are the digit: no borrow.
                t[0] -= static_cast<uint64_t>(digit);
            }
            else
            {
                uint64_t carry = static_cast<uint64_t>(-digit);
                for (int i = 0; i <= N && carry != 0; ++i)
                {
                    t[i] += carry;
                    carry = t[i] < carry ? 1 : 0;
                }
            }
        }
        naf.Digits[naf.Length++] = static_cast<int8_t>(digit);
        for (int i = 0; i < N; ++i)
            t[i] = (t[i] >> 1) | (t[i + 1] << 63);
        t[N] >>= 1;
    }
}

template <int N>
void NistCurve<N>::Double(Jacobian& p) const
{
    // dbl-2001-b for a = -3; the point at infinity stays as it is.
    if (Field::IsZero(p.Z))
        return;
    Element delta, gamma, beta, alpha, t0, t1;
    Fp.Sqr(delta, p.Z);
    Fp.Sqr(gamma, p.Y);
    Fp.Mul(beta, p.X, gamma);
    // alpha = 3 (X1 - delta)(X1 + delta)
    Fp.Sub(t0, p.X, delta);
    Fp.Add(t1, p.X, delta);
    Fp.Mul(t0, t0, t1);
    Fp.Add(alpha, t0, t0);
    Fp.Add(alpha, alpha, t0);
    // Z3 = (Y1 + Z1)^2 - gamma - delta
    Fp.Add(t0, p.Y, p.Z);
    Fp.Sqr(t0, t0);
    Fp.Sub(t0, t0, gamma);
    Fp.Sub(p.Z, t0, delta);
    // X3 = alpha^2 - 8 beta
    Fp.Add(beta, beta, beta);
    Fp.Add(beta, beta, beta);
    Fp.Sqr(p.X, alpha);
    Fp.Add(t0, beta, beta);
    Fp.Sub(p.X, p.X, t0);
    // Y3 = alpha (4 beta - X3) - 8 gamma^2
    Fp.Sub(t0, beta, p.X);
    Fp.Mul(t0, alpha, t0);
    Fp.Sqr(t1, gamma);
    Fp.Add(t1, t1, t1);
    Fp.Add(t1, t1, t1);
    Fp.Add(t1, t1, t1);
    Fp.Sub(p.Y, t0, t1);
}

template <int N>
void NistCurve<N>::Add(Jacobian& p, const Affine& q) const
{
    // madd-2007-bl; equal points are doubled, opposite ones give infinity.
    if (Field::IsZero(p.Z))
    {
        p = Jacobian{q.X, q.Y, Fp.MontgomeryOne()};
        return;
    }
    Element z1z1, u2, s2, h, r;
    Fp.Sqr(z1z1, p.Z);
    Fp.Mul(u2, q.X, z1z1);
    Fp.Mul(s2, p.Z, z1z1);
    Fp.Mul(s2, s2, q.Y);
    Fp.Sub(h, u2, p.X);
    Fp.Sub(r, s2, p.Y);
    if (Coincide(p, h, r))
        return;
    Element hh, i, j, v, t;
    Fp.Sqr(hh, h);
    Fp.Add(i, hh, hh);
    Fp.Add(i, i, i);
    Fp.Mul(j, h, i);
    Fp.Add(r, r, r);
    Fp.Mul(v, p.X, i);
    // X3 = r^2 - J - 2 V
    Fp.Sqr(t, r);
    Fp.Sub(t, t, j);
    Fp.Sub(t, t, v);
    Fp.Sub(t, t, v);
    // Y3 = r (V - X3) - 2 Y1 J
    Fp.Sub(v, v, t);
    Fp.Mul(v, v, r);
    Fp.Mul(j, j, p.Y);
    Fp.Add(j, j, j);
    p.X = t;
    Fp.Sub(p.Y, v, j);
    // Z3 = (Z1 + H)^2 - Z1Z1 - HH
    Fp.Add(t, p.Z, h);
    Fp.Sqr(t, t);
    Fp.Sub(t, t, z1z1);
    Fp.Sub(p.Z, t, hh);
}

template <int N>
void NistCurve<N>::Add(Jacobian& p, const Jacobian& q) const
{
    // add-2007-bl; equal points are doubled, opposite ones give infinity.
    if (Field::IsZero(q.Z))
        return;
    if (Field::IsZero(p.Z))
    {
        p = q;
        return;
    }
    Element z1z1, z2z2, u1, u2, s1, s2, h, r;
    Fp.Sqr(z1z1, p.Z);
    Fp.Sqr(z2z2, q.Z);
    Fp.Mul(u1, p.X, z2z2);
    Fp.Mul(u2, q.X, z1z1);
    Fp.Mul(s1, q.Z, z2z2);
    Fp.Mul(s1, s1, p.Y);
    Fp.Mul(s2, p.Z, z1z1);
    Fp.Mul(s2, s2, q.Y);
    Fp.Sub(h, u2, u1);
    Fp.Sub(r, s2, s1);
    if (Coincide(p, h, r))
        return;
    Element i, j, v, t;
    Fp.Add(i, h, h);
    Fp.Sqr(i, i);
    Fp.Mul(j, h, i);
    Fp.Add(r, r, r);
    Fp.Mul(v, u1, i);
    // X3 = r^2 - J - 2 V
    Fp.Sqr(p.X, r);
    Fp.Sub(p.X, p.X, j);
    Fp.Sub(p.X, p.X, v);
    Fp.Sub(p.X, p.X, v);
    // Y3 = r (V - X3) - 2 S1 J
    Fp.Sub(v, v, p.X);
    Fp.Mul(v, v, r);
    Fp.Mul(t, s1, j);
    Fp.Add(t, t, t);
    Fp.Sub(p.Y, v, t);
    // Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) H
    Fp.Add(t, p.Z, q.Z);
    Fp.Sqr(t, t);
    Fp.Sub(t, t, z1z1);
    Fp.Sub(t, t, z2z2);
    Fp.Mul(p.Z, t, h);
}

template <int N>
bool NistCurve<N>::IsOnCurve(const Element& x, const Element& y) const
{
    // y^2 = x^3 - 3 x + b = (x^2 - 3) x + b
    Element left, right, three{};
    Fp.Sqr(left, y);
    three[0] = 3;
    Fp.ToMontgomery(three, three);
    Fp.Sqr(right, x);
    Fp.Sub(right, right, three);
    Fp.Mul(right, right, x);
    Fp.Add(right, right, B);
    return left == right;
}

template <int N>
bool NistCurve<N>::ImportPoint(const BigNumber& qx, const BigNumber& qy, Affine& q) const
{
    Element x, y;
    if (!Ready || !Load(qx, x) || !Load(qy, y) || !Field::Less(x, Fp.Modulus()) ||
        !Field::Less(y, Fp.Modulus()))
        return false;
    Fp.ToMontgomery(q.X, x);
    Fp.ToMontgomery(q.Y, y);
    // Off the curve the joint pass would not give what separate
    // multiplications give: such keys take the plain path.
    return IsOnCurve(q.X, q.Y);
}

template <int N>
typename NistCurve<N>::Jacobian NistCurve<N>::Joint(const Element& u1, const Element& u2,
                                                    const Affine& q) const
{
    // Odd multiples Q, 3Q, 5Q, ... of the key.
    Jacobian keyTable[kKeyTableSize];
    keyTable[0] = Jacobian{q.X, q.Y, Fp.MontgomeryOne()};
    Jacobian twice = keyTable[0];
    Double(twice);
    for (int i = 1; i < kKeyTableSize; ++i)
    {
        keyTable[i] = keyTable[i - 1];
        Add(keyTable[i], twice);
    }
    Naf naf1, naf2;
    Recode(u1, kBaseWindow, naf1);
    Recode(u2, kKeyWindow, naf2);
    Jacobian sum{Element{}, Fp.MontgomeryOne(), Element{}};
    for (int bit = (naf1.Length > naf2.Length ? naf1.Length : naf2.Length) - 1; bit >= 0; --bit)
    {
        Double(sum);
        AddMultiple(sum, BaseTable, bit < naf1.Length ? naf1.Digits[bit] : 0);
        AddMultiple(sum, keyTable, bit < naf2.Length ? naf2.Digits[bit] : 0);
    }
    return sum;
}

template <int N>
NistCurveVerifier::Outcome NistCurve<N>::MultiplyJoint(const BigNumber& u1, const BigNumber& u2,
                                                       const BigNumber& qx, const BigNumber& qy,
                                                       BigNumber& x) const
{
    Affine q;
    Element k1, k2;
    if (!ImportPoint(qx, qy, q) || !Load(u1, k1) || !Load(u2, k2) || !Field::Less(k1, Fn.Modulus()) ||
        !Field::Less(k2, Fn.Modulus()))
        return Outcome::NotApplicable;
    const Jacobian sum = Joint(k1, k2, q);
    if (Field::IsZero(sum.Z))
        return Outcome::Infinity;
    Element zInverse, zInverse2, affineX;
    Fp.Invert(zInverse, sum.Z);
    Fp.Sqr(zInverse2, zInverse);
    Fp.Mul(affineX, sum.X, zInverse2);
    Fp.FromMontgomery(affineX, affineX);
    if (!x.SetWordCount(static_cast<uint32_t>(ElementWords)))
        return Outcome::NotApplicable;
    uint64_t* words = x.GetWords();
    for (int i = 0; i < ElementWords; ++i)
        words[i] = i < N ? affineX[i] : 0;
    return Outcome::Point;
}

template <int N>
NistCurveVerifier::Outcome NistCurve<N>::Verify(const BigNumber& e, const BigNumber& r, const BigNumber& s,
                                                const BigNumber& qx, const BigNumber& qy) const
{
    Affine q;
    Element digest, rValue, sValue;
    if (!ImportPoint(qx, qy, q) || !Load(e, digest) || !Load(r, rValue) || !Load(s, sValue))
        return Outcome::NotApplicable;
    // w = s^-1 in Montgomery form; a plain factor times it gives the plain
    // product modulo n, and e (below R) is reduced by that product.
    Element w, u1, u2;
    if (!Fn.InvertVariableTime(w, sValue))
        return Outcome::NotApplicable;
    Fn.ToMontgomery(w, w);
    Fn.Mul(u1, digest, w);
    Fn.Mul(u2, rValue, w);
    const Jacobian sum = Joint(u1, u2, q);
    if (Field::IsZero(sum.Z))
        return Outcome::Infinity;
    // The affine x = X / Z^2 is below p < 2n, so x mod n = r means x = r or
    // x = r + n (when that is below p): compared as X = x Z^2, without an
    // inversion.
    Element zz, rPlusN;
    Fp.Sqr(zz, sum.Z);
    if (HasX(sum, zz, rValue))
        return Outcome::Match;
    if (Field::AddWords(rPlusN, rValue, Fn.Modulus()) != 0 || !Field::Less(rPlusN, Fp.Modulus()))
        return Outcome::Mismatch;
    return HasX(sum, zz, rPlusN) ? Outcome::Match : Outcome::Mismatch;
}

template <int N>
const NistCurve<N>* ReadyOrNull(const NistCurve<N>& curve, const BigNumber& p)
{
    return curve.IsReady() && curve.HasPrime(p) ? &curve : nullptr;
}

}  // namespace

const NistCurveVerifier* NistCurveVerifier::Find(const EccCurveParameters& domain)
{
    // Each curve's tables are built once, on the first call that needs them
    // (thread-safe static initialisation), and only read afterwards.
    switch (domain.ElementWords)
    {
        case 5:
        {
            static const NistCurve<4> p256(static_cast<int>(EccCurveType::P256));
            return ReadyOrNull(p256, domain.P);
        }
        case 7:
        {
            static const NistCurve<6> p384(static_cast<int>(EccCurveType::P384));
            return ReadyOrNull(p384, domain.P);
        }
        case 9:
        {
            static const NistCurve<9> p521(static_cast<int>(EccCurveType::P521));
            return ReadyOrNull(p521, domain.P);
        }
        default:
            return nullptr;
    }
}

}  // namespace Brix::Pki
