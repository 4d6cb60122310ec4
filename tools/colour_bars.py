#!/usr/bin/env python3
"""The colours the test bars of tests/support/colour_bars.cpp must show on an
SDR display, worked out from first principles; prints the rows of its table.

The bars' codes are made from Kr and Kb as the frames of the tests make them;
they are decoded with the equations of Y, Cb and Cr solved for R, G and B (not
with rounded matrix coefficients), the PQ and HLG signals are turned into light
by the formulas of SMPTE ST 2084 and ITU-R BT.2100, the BT.2020 to BT.709
matrix is derived from the two sets of primaries and the D65 white point, and
the SDR mapping is the program's own tone curve (extended Reinhard on
luminance with white at 1000/203, a blend toward grey above 1, gamma 1/2.2).
The intermediate picture keeps 8 bits for SDR and 10 bits for PQ and HLG; the
window 8 bits. Plain Python, no packages.
"""
import math
import sys

K = {"bt601": (0.299, 0.114), "bt709": (0.2126, 0.0722), "bt2020": (0.2627, 0.0593)}
BARS = [(1,1,1),(1,1,0),(0,1,1),(0,1,0),(1,0,1),(1,0,0),(0,0,1),(0,0,0)]

def encode(rgb, matrix, full, bits):
    kr, kb = K[matrix]; kg = 1 - kr - kb
    r, g, b = rgb
    y = kr*r + kg*g + kb*b
    cb = (b - y) / (2*(1-kb)); cr = (r - y) / (2*(1-kr))
    top = (1 << bits) - 1
    if full:
        codes = (y*top, (1 << (bits-1)) + cb*top, (1 << (bits-1)) + cr*top)
    else:
        s = 1 << (bits-8)
        codes = ((16 + 219*y)*s, (128 + 224*cb)*s, (128 + 224*cr)*s)
    out = []
    for c in codes:
        frac = c - math.floor(c)
        assert abs(frac - 0.5) > 1e-6, ("tie", c)
        out.append(min(max(int(math.floor(c + 0.5)), 0), top))
    return out

def decode(codes, matrix, full, bits):
    kr, kb = K[matrix]; kg = 1 - kr - kb
    yc, cbc, crc = codes
    top = (1 << bits) - 1
    if full:
        y = yc/top; cb = (cbc - (1 << (bits-1)))/top; cr = (crc - (1 << (bits-1)))/top
    else:
        s = 1 << (bits-8)
        y = (yc/s - 16)/219; cb = (cbc/s - 128)/224; cr = (crc/s - 128)/224
    r = y + 2*(1-kr)*cr
    b = y + 2*(1-kb)*cb
    g = (y - kr*r - kb*b)/kg
    return [min(max(v, 0.0), 1.0) for v in (r, g, b)]

def pq_nits(e):
    m1 = 2610/16384; m2 = 2523/4096*128; c1 = 3424/4096; c2 = 2413/4096*32; c3 = 2392/4096*32
    p = max(e, 0.0) ** (1/m2)
    return 10000 * (max(p - c1, 0.0)/(c2 - c3*p)) ** (1/m1)

def hlg_nits(rgb):
    a = 0.17883277; b = 1 - 4*a; c = 0.5 - a*math.log(4*a)
    lin = [e*e/3 if e <= 0.5 else (math.exp((e - c)/a) + b)/12 for e in rgb]
    ys = 0.2627*lin[0] + 0.6780*lin[1] + 0.0593*lin[2]
    gamma = 1.2  # nominal system gamma of a 1000 cd/m2 display
    return [1000 * v * max(ys, 1e-6) ** (gamma - 1) for v in lin]

def rgb_to_xyz(prim, white):
    def xyz(x, y): return [x/y, 1.0, (1-x-y)/y]
    cols = [xyz(*p) for p in prim]
    m = [[cols[j][i] for j in range(3)] for i in range(3)]
    w = xyz(*white)
    s = solve(m, w)
    return [[m[i][j]*s[j] for j in range(3)] for i in range(3)]

def solve(m, v):
    inv = inverse(m)
    return [sum(inv[i][j]*v[j] for j in range(3)) for i in range(3)]

def inverse(m):
    a,b,c = m[0]; d,e,f = m[1]; g,h,i = m[2]
    det = a*(e*i-f*h) - b*(d*i-f*g) + c*(d*h-e*g)
    return [[(e*i-f*h)/det, (c*h-b*i)/det, (b*f-c*e)/det],
            [(f*g-d*i)/det, (a*i-c*g)/det, (c*d-a*f)/det],
            [(d*h-e*g)/det, (b*g-a*h)/det, (a*e-b*d)/det]]

def mul(a, b):
    return [[sum(a[i][k]*b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]

D65 = (0.3127, 0.3290)
M2020 = rgb_to_xyz([(0.708,0.292),(0.170,0.797),(0.131,0.046)], D65)
M709 = rgb_to_xyz([(0.64,0.33),(0.30,0.60),(0.15,0.06)], D65)
TO709 = mul(inverse(M709), M2020)

PEAK = 1000/203
def to_sdr(nits):
    lin = [sum(TO709[i][j]*nits[j] for j in range(3)) for i in range(3)]
    x = [max(v/203, 0.0) for v in lin]
    l = 0.2126*x[0] + 0.7152*x[1] + 0.0722*x[2]
    lm = l*(1 + l/PEAK**2)/(1 + l)
    if l > 0: x = [v*lm/l for v in x]
    mx = max(x)
    if mx > 1:
        t = min(max((1 - lm)/max(mx - lm, 1e-4), 0.0), 1.0)
        x = [lm + (v - lm)*t for v in x]
    return [min(max(v, 0.0), 1.0) ** (1/2.2) for v in x]

def shown(rgb, transfer, steps):
    q = [round(v*steps)/steps for v in rgb]
    if transfer == "sdr": out = q
    elif transfer == "pq": out = to_sdr([pq_nits(v) for v in q])
    else: out = to_sdr(hlg_nits(q))
    return [int(math.floor(v*255 + 0.5)) for v in out], out

def row(fmt, matrix, full, transfer, level):
    bits = 10 if fmt == "P010" else 8
    steps = 1023 if transfer != "sdr" else 255
    res = []; spread = 0
    for bar in BARS:
        sig = [level*v for v in bar]
        if fmt == "BGRA":
            rgb = [int(math.floor(v*255 + 0.5))/255 for v in sig]
        else:
            rgb = decode(encode(sig, matrix, full, bits), matrix, full, bits)
        px, exact = shown(rgb, transfer, steps)
        # How far one step of the intermediate picture moves the result.
        for d in (-1, 1):
            alt, _ = shown([min(max(v + d/steps, 0), 1) for v in rgb], transfer, steps)
            spread = max(spread, max(abs(a - b) for a, b in zip(alt, px)))
        res.append(px)
    return res, spread

ROWS = []
for transfer, level in (("sdr", 0.75), ("pq", 0.58), ("hlg", 0.75)):
    for matrix in ("bt601", "bt709", "bt2020"):
        for full in (False, True):
            fmt = {"sdr": {"bt601": "YUY2", "bt709": "NV12", "bt2020": "UYVY"}[matrix]}.get(transfer, "P010")
            ROWS.append((fmt, matrix, full, transfer, level))
ROWS.append(("BGRA", "bt709", True, "sdr", 0.75))

worst = {}
NAMES = {"bt601": "BT.601", "bt709": "BT.709", "bt2020": "BT.2020"}
for fmt, matrix, full, transfer, level in ROWS:
    res, spread = row(fmt, matrix, full, transfer, level)
    first = ", ".join("{%d, %d, %d}" % tuple(p) for p in res[:4])
    second = ", ".join("{%d, %d, %d}" % tuple(p) for p in res[4:])
    name = "%s %s %s %s" % (fmt, "" if fmt == "BGRA" else NAMES[matrix], "full" if full else "limited",
                            transfer.upper())
    name = " ".join(name.split())
    print('    {"%s", PixelFormat::%s, Matrix::%s, %s, Transfer::%s, %.2ff,' % (
        name, fmt.capitalize() if fmt != "P010" else "P010",
        {"bt601": "Bt601", "bt709": "Bt709", "bt2020": "Bt2020"}[matrix],
        "true" if full else "false", transfer.capitalize(), level))
    print('     {{%s,' % first)
    print('       %s}}},' % second)
    worst[transfer] = max(worst.get(transfer, 0), spread)
print("one step of the intermediate picture moves a bar by up to", worst, file=sys.stderr)
