#!/usr/bin/env python3
"""Reference answers for the exact numeric tests, computed with Python's decimal module.

Prints one case per line, fields separated by '|':
  parse|text|ok|plain text (leading zero)|scale|precision      (ok: 1, or the failing error kind)
  round|text|scale|result text or ERR
  rescale|text|scale|result text or OVF|truncated
  compare|a|b|-1/0/1
  add|a|b|sum text or ERR
  int|text|i8|i16|i32|i64|u8|u16|u32|u64   (each value:overflow, overflow 1 gives value 0)
  numeric|text|precision|scale|OVF or sign,scale,precision,hex val,truncated
  double|text|repr of the nearest double
  fromdouble|hex bits|plain text
  fromsingle|hex bits|plain text
  single|text|hex bits of the float nearest the value (the test allows one unit in the last place)
The seed is fixed so that every run checks the same cases.
"""

import random
import struct
import sys
from decimal import Decimal, localcontext, ROUND_HALF_UP, ROUND_DOWN

MAX_DIGITS = 134
SEED = 20261213
rng = random.Random(SEED)


def digits_of(n):
    return len(str(n)) if n else 1


def make_text(max_sig=MAX_DIGITS, allow_exp=True):
    """A decimal text of one of several shapes; returns (text, coefficient, exponent, sign)."""
    sign = rng.choice(['', '', '-', '+'])
    lead = '0' * rng.choice([0, 0, 0, 1, 3])
    sig = rng.randint(1, max_sig)
    shape = rng.random()
    digits = str(rng.randint(1, 9)) + ''.join(rng.choice('0123456789') for _ in range(sig - 1))
    if rng.random() < 0.2:
        digits = digits[: max(1, sig // 2)] + '0' * (sig - max(1, sig // 2))
    if shape < 0.35:
        int_part, frac_part, point = digits, '', False
    elif shape < 0.8:
        cut = rng.randint(0, len(digits))
        int_part, frac_part, point = digits[:cut], digits[cut:], True
        if int_part == '' and frac_part == '':
            int_part = '0'
    else:
        # below one: zeros after the point do not count as significant
        int_part, frac_part, point = '', '0' * rng.randint(0, 20) + digits, True
    text = sign + lead + int_part + ('.' + frac_part if point else '')
    if not point:
        text = sign + lead + int_part
    exp_part = 0
    if allow_exp and rng.random() < 0.2:
        exp_part = rng.randint(-60, 60)
        text += rng.choice(['e', 'E']) + str(exp_part)
    # The expected stored exponent: fraction characters, or trailing zeros of an integer.
    if point:
        exponent = -len(frac_part) + exp_part
    else:
        stripped = int_part.rstrip('0') or '0'
        trailing = len(int_part) - len(stripped) if stripped != '0' else 0
        exponent = trailing + exp_part
    return text, exponent


def plain(value, exponent):
    """ToCharArray with the leading zero for a value and its stored exponent."""
    if value == 0:
        return '0' if exponent >= 0 else '0.' + '0' * (-exponent)
    sign = '-' if value < 0 else ''
    if exponent >= 0:
        return sign + str(int(abs(value)))
    return sign + format(abs(value), '.%df' % (-exponent))


def coefficient(value, exponent):
    return int(abs(value).scaleb(-exponent))


def binary_exact(bits, mantissa_bits, exponent_bias):
    """The exact value m x 2^p of a float's bits as (Decimal, exponent) the way the value is
    built: p > 0 gives an integer, p < 0 gives m x 5^-p with exponent p."""
    sign = -1 if bits >> (mantissa_bits + (11 if mantissa_bits == 52 else 8)) else 1
    biased = (bits >> mantissa_bits) & ((1 << (11 if mantissa_bits == 52 else 8)) - 1)
    m = bits & ((1 << mantissa_bits) - 1)
    if biased == 0:
        p = 1 - exponent_bias - mantissa_bits
    else:
        m |= 1 << mantissa_bits
        p = biased - exponent_bias - mantissa_bits
    if p >= 0:
        return Decimal(sign * m * 2 ** p), 0
    return Decimal(sign * m * 5 ** (-p)).scaleb(p), p


def emit(*fields):
    print('|'.join(str(f) for f in fields))


def random_value(max_sig=60):
    text, exponent = make_text(max_sig=max_sig, allow_exp=False)
    return text, Decimal(text), exponent


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    with localcontext() as ctx:
        ctx.prec = 1000
        ctx.Emax = 999999
        ctx.Emin = -999999

        # Parse and print, up to and past the digit cap.
        for _ in range(count):
            text, exponent = make_text()
            value = Decimal(text)
            coef = coefficient(value, exponent)
            emit('parse', text, 1, plain(value, exponent), -exponent,
                 max(digits_of(coef), -exponent) if exponent < 0 else digits_of(coef) + exponent)
        for _ in range(10):
            sig = MAX_DIGITS + rng.randint(1, 3)
            text = str(rng.randint(1, 9)) + ''.join(rng.choice('0123456789') for _ in range(sig - 2)) + '7'
            if rng.random() < 0.5:
                text = text[:40] + '.' + text[40:]
            emit('parse', text, 'RANGE', '', '', '')

        # Rounding half up to a scale.
        for _ in range(count):
            text, value, exponent = random_value()
            scale = rng.randint(-5, 40)
            q = value.quantize(Decimal(1).scaleb(-scale), rounding=ROUND_HALF_UP)
            if digits_of(coefficient(q, -scale)) > MAX_DIGITS:
                emit('round', text, scale, 'ERR')
            else:
                emit('round', text, scale, plain(q, -scale))

        # Truncating rescale.
        for _ in range(count):
            text, value, exponent = random_value()
            scale = rng.randint(-5, 40)
            q = value.quantize(Decimal(1).scaleb(-scale), rounding=ROUND_DOWN)
            lost_integer = scale < 0 and int(value) != q
            if lost_integer or digits_of(coefficient(q, -scale)) > MAX_DIGITS:
                emit('rescale', text, scale, 'OVF', '')
            else:
                emit('rescale', text, scale, plain(q, -scale), int(q != value))

        # Comparison, with equal values of different scales mixed in.
        for _ in range(count):
            a, va, _ = random_value(40)
            if rng.random() < 0.3:
                b = format(va, 'f') + '0' * rng.randint(0, 3) if '.' in format(va, 'f') else format(va, 'f') + '.00'
            else:
                b, _, _ = random_value(40)
            vb = Decimal(b)
            emit('compare', a, b, (va > vb) - (va < vb))

        # Addition: exact, at the smaller exponent, within the digit cap.
        for _ in range(count):
            a, va, ea = random_value(80)
            b, vb, eb = random_value(80)
            if rng.random() < 0.2:
                b = ('-' if va > 0 else '') + format(abs(va), 'f')
                vb = Decimal(b)
                eb = ea
            e = min(ea, eb)
            ca, cb = coefficient(va, ea), coefficient(vb, eb)
            scaled = (ca, ea - e) if ea > eb else (cb, eb - e)
            total = va + vb
            if (scaled[0] != 0 and digits_of(scaled[0]) + scaled[1] > MAX_DIGITS) or \
                    digits_of(coefficient(total, e)) > MAX_DIGITS:
                emit('add', a, b, 'ERR')
            else:
                emit('add', a, b, plain(total, e))

        # Integer extraction: truncation toward zero and the width limits.
        widths = [(-2**7, 2**7 - 1), (-2**15, 2**15 - 1), (-2**31, 2**31 - 1), (-2**63, 2**63 - 1),
                  (0, 2**8 - 1), (0, 2**16 - 1), (0, 2**32 - 1), (0, 2**64 - 1)]
        for _ in range(count):
            bits = rng.choice([6, 8, 15, 16, 31, 32, 63, 64, 65, 100])
            magnitude = rng.randint(0, 2**bits)
            frac = rng.choice(['', '', '.5', '.999', '.0001'])
            text = rng.choice(['', '-']) + str(magnitude) + frac
            value = Decimal(text)
            truncated = int(value)
            fields = []
            for low, high in widths:
                if low == 0 and value < 0:
                    overflow = int(truncated != 0)
                    fields.append('0:%d' % overflow)
                elif low <= truncated <= high:
                    fields.append('%d:0' % truncated)
                else:
                    fields.append('0:1')
            emit('int', text, *fields)

        # SQL_NUMERIC_STRUCT: truncation to the scale, the precision limit, 38 digits at most.
        for _ in range(count):
            text, value, exponent = random_value(45)
            precision = rng.choice([1, 5, 10, 20, 38, 40])
            scale = rng.randint(-2, 10)
            if scale > precision:
                scale = precision
            q = value.quantize(Decimal(1).scaleb(-scale), rounding=ROUND_DOWN)
            lost_integer = scale < 0 and int(value) != q
            coef = coefficient(q, -scale)
            digits = digits_of(coef)
            value_precision = max(digits, scale) if scale > 0 else digits - scale
            if lost_integer or value_precision > precision or coef >= 2**128 or digits > 38:
                emit('numeric', text, precision, scale, 'OVF')
            else:
                sign = 0 if value.is_signed() else 1
                emit('numeric', text, precision, scale,
                     '%d,%d,%d,%s,%d' % (sign, scale, precision, coef.to_bytes(16, 'little').hex(), int(q != value)))

        # Nearest double of a decimal text.
        for _ in range(count):
            text, value, exponent = random_value(40)
            if rng.random() < 0.5:
                text += 'e%d' % rng.randint(-300, 300)
            emit('double', text, repr(float(Decimal(text))))

        # Doubles to 17 significant digits, within the exactly converted range.
        for _ in range(count):
            x = rng.uniform(1, 10) * 10.0 ** rng.randint(-30, 110)
            if rng.random() < 0.5:
                x = -x
            bits = struct.unpack('<Q', struct.pack('<d', x))[0]
            exact, e = binary_exact(bits, 52, 1023)
            digits = digits_of(int(abs(exact).scaleb(-e)))
            if digits > 17:
                e = e + digits - 17
                q = exact.quantize(Decimal(1).scaleb(e), rounding=ROUND_HALF_UP)
            else:
                q = exact
            bits = struct.unpack('<Q', struct.pack('<d', x))[0]
            emit('fromdouble', '%016x' % bits, plain(q, e))

        # Floats to 9 significant digits; every float converts exactly first.
        for _ in range(count):
            bits = rng.randint(0, 0xFF7FFFFF) & ~(0 if rng.random() < 0.5 else 0x80000000)
            if (bits >> 23) & 0xFF == 0xFF:
                continue
            exact, e = binary_exact(bits, 23, 127)
            if exact == 0:
                continue
            digits = digits_of(int(abs(exact).scaleb(-e)))
            if digits > 9:
                e = e + digits - 9
                exact = exact.quantize(Decimal(1).scaleb(e), rounding=ROUND_HALF_UP)
            emit('fromsingle', '%08x' % bits, plain(exact, e))

        # Decimal values to the nearest float, in the normal range.
        for _ in range(count):
            text, value, exponent = random_value(30)
            if value == 0:
                continue
            value = value.scaleb(rng.randint(-30, 30) - value.adjusted())
            text = format(value, 'f') if rng.random() < 0.5 else str(value)
            bits = struct.unpack('<I', struct.pack('<f', float(Decimal(text))))[0]
            emit('single', text, '%08x' % bits)


if __name__ == '__main__':
    main()
