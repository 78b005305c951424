"""The binary form of values, written from its description alone.

A value is a 4-byte tag and a payload. Integers, lengths, counts and tags are
big-endian; floating-point values are little-endian; wide texts are UTF-16
little-endian with their byte length; arrays are a count and (name, value)
pairs whose names are 8-bit texts. Every value met in a depth-first walk takes
the next sequence number; an array reference names the number of the array it
refers to (-1: none).
"""
import struct

UNINIT, NULL, STRA, STRW, CHAR, UCHAR, I16, U16, I32, U32, I64, U64, FLOAT, DOUBLE, NUMERIC, DATE, BOOL, BLOB, \
    ARRAY, OBJECT, COM, REF, FUNC, JSOBJ = range(24)


class Typed:
    """A value of a given tag (for the tags Python has no type of its own for)."""

    def __init__(self, tag, value):
        self.tag = tag
        self.value = value

    def __repr__(self):
        return "Typed(%d, %r)" % (self.tag, self.value)


class Blob(bytes):
    pass


class Named(list):
    """An array whose elements have names: a list of (name, value) pairs."""

    def get(self, name, default=None):
        for n, v in self:
            if n.lower() == name.lower():
                return v
        return default

    def names(self):
        return [n for n, _ in self]


class Uninit:
    def __repr__(self):
        return "Uninit"


UNSET = Uninit()


def u32(v):
    return Typed(U32, v)


def encode(value):
    if value is UNSET:
        return struct.pack(">i", UNINIT)
    if value is None:
        return struct.pack(">i", NULL)
    if isinstance(value, Typed):
        t, v = value.tag, value.value
        if t == U32:
            return struct.pack(">iI", U32, v & 0xFFFFFFFF)
        if t == I32:
            return struct.pack(">ii", I32, v)
        if t == STRA:
            b = v.encode("latin-1")
            return struct.pack(">ii", STRA, len(b)) + b
        raise ValueError("cannot encode tag %d" % t)
    if isinstance(value, bool):
        return struct.pack(">iB", BOOL, 1 if value else 0)
    if isinstance(value, int):
        return struct.pack(">ii", I32, value)
    if isinstance(value, float):
        return struct.pack(">i", DOUBLE) + struct.pack("<d", value)
    if isinstance(value, str):
        b = value.encode("utf-16-le")
        return struct.pack(">ii", STRW, len(b)) + b
    if isinstance(value, Blob):
        return struct.pack(">ii", BLOB, len(value)) + bytes(value)
    if isinstance(value, Named):
        out = struct.pack(">ii", ARRAY, len(value))
        for name, v in value:
            n = name.encode("latin-1")
            out += struct.pack(">i", len(n)) + n + encode(v)
        return out
    if isinstance(value, (list, tuple)):
        return encode(Named(("", v) for v in value))
    if isinstance(value, dict):
        return encode(Named(value.items()))
    raise ValueError("cannot encode %r" % (value,))


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("value cut short")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def i32(self):
        return struct.unpack(">i", self.take(4))[0]

    def value(self, depth=0):
        if depth > 64:
            raise ValueError("too deep")
        tag = self.i32()
        if tag == UNINIT:
            return UNSET
        if tag == NULL:
            return None
        if tag == STRA:
            return self.take(self.i32()).decode("latin-1")
        if tag == STRW:
            return self.take(self.i32()).decode("utf-16-le")
        if tag in (CHAR, UCHAR):
            return self.take(1)[0]
        if tag == I16:
            return struct.unpack(">h", self.take(2))[0]
        if tag == U16:
            return struct.unpack(">H", self.take(2))[0]
        if tag == I32:
            return self.i32()
        if tag in (U32, DATE):
            return struct.unpack(">I", self.take(4))[0]
        if tag in (I64, U64, OBJECT, COM):
            return 0 if tag in (I64, U64) else None
        if tag == FLOAT:
            return struct.unpack("<f", self.take(4))[0]
        if tag == DOUBLE:
            return struct.unpack("<d", self.take(8))[0]
        if tag == NUMERIC:
            return self.take(12)
        if tag == BOOL:
            return self.take(1)[0] != 0
        if tag == BLOB:
            return Blob(self.take(self.i32()))
        if tag in (ARRAY, JSOBJ):
            out = Named()
            for _ in range(self.i32()):
                name = self.take(self.i32()).decode("latin-1")
                out.append((name, self.value(depth + 1)))
            return out
        if tag == REF:
            return ("ref", self.i32())
        if tag == FUNC:
            return ("function", self.take(self.i32()).decode("latin-1"))
        raise ValueError("unknown tag %d" % tag)


def decode(data):
    r = Reader(data)
    v = r.value()
    if r.pos != len(data):
        raise ValueError("%d bytes left over" % (len(data) - r.pos))
    return v


def plain(value):
    """A decoded value with its arrays of unnamed (or index-named) elements made lists."""
    if isinstance(value, Named):
        if all(n in ("", str(i)) for i, n in enumerate(value.names())):
            return [plain(v) for _, v in value]
        return Named((n, plain(v)) for n, v in value)
    return value


def selftest():
    # The byte layouts the description gives.
    assert encode(258) == bytes.fromhex("0000000800000102")
    assert encode("AB") == bytes.fromhex("00000003000000044100 4200".replace(" ", ""))
    assert encode(Named([("x", True)])) == bytes.fromhex("0000001200000001000000017800000010 01".replace(" ", ""))
    assert encode(1.0) == bytes.fromhex("0000000D000000000000F03F")
    assert decode(encode(Named([("a", [1, "b", Blob(b"\x00\x01")])]))) == Named([("a", Named([("", 1), ("", "b"), ("", Blob(b"\x00\x01"))]))])


if __name__ == "__main__":
    selftest()
    print("ok")
