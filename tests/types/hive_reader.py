#!/usr/bin/env python3
"""An independent reader of hive images, written from the format description.

Usage: hive_reader.py IMAGE
       hive_reader.py --images IMAGE

Walks every root in header order and prints one line per node, depth-first,
a node before its children:

  depth <TAB> GUID-hex:instance <TAB> type <TAB> name <TAB> text <TAB> attrs <TAB> data-hex

Texts are printed as the hex of their UTF-16LE bytes (so any character
survives); attrs is "name=value" pairs of such hex joined by ",". It also
checks the GUID index and the name index against the records and exits with
status 1 and a message on the first thing that does not hold.

With --images it prints, instead, one line per rsc-Image record that carries
compiled data, after checking the data's 36-byte header against its payload:

  name <TAB> kind <TAB> width <TAB> height <TAB> bits <TAB> payload bytes
"""
import struct
import sys

NONE = 0xFFFFFFFF


class Bad(Exception):
    pass


class Hive:
    def __init__(self, data):
        self.b = data
        if len(data) < 32:
            raise Bad("shorter than a header")
        (magic, version, self.guid_off, self.guid_count, self.name_off,
         self.name_count, mode, self.root_count) = struct.unpack_from("<8I", data, 0)
        if magic != 0x07271970 or version != 1 or mode != 2:
            raise Bad("not a hive: magic %08x version %d mode %d" % (magic, version, mode))
        self.roots = [self.u32(32 + 4 * i) for i in range(self.root_count)]

    def u32(self, off):
        if off < 0 or off + 4 > len(self.b):
            raise Bad("read past the end at %d" % off)
        return struct.unpack_from("<I", self.b, off)[0]

    def string(self, off):
        """The text of a string item, or '' for none."""
        if off == NONE:
            return ""
        head = self.u32(off)
        kind, length = head & 3, head >> 2
        if kind == 1:
            end = off + 4 + 2 * length
            if end + 2 > len(self.b) or self.b[end:end + 2] != b"\0\0":
                raise Bad("bad UTF-16 item at %d" % off)
            return self.b[off + 4:end].decode("utf-16-le", "surrogatepass")
        if kind == 0:
            end = off + 4 + length
            if end + 1 > len(self.b) or self.b[end] != 0:
                raise Bad("bad 8-bit item at %d" % off)
            return self.b[off + 4:end].decode("latin-1")
        raise Bad("binary item used as text at %d" % off)

    def record(self, off):
        if off + 60 > len(self.b):
            raise Bad("record past the end at %d" % off)
        f = struct.unpack_from("<16s12I", self.b, off)
        rec = {
            "off": off, "guid": f[0], "instance": f[1], "type": self.string(f[2]),
            "text": self.string(f[3]), "name": self.string(f[4]), "parent": f[5],
            "next": f[6], "prev": f[7], "child": f[8], "data": f[9], "datalen": f[10],
        }
        attrs = []
        for i in range(f[11]):
            n, v = struct.unpack_from("<2I", self.b, off + 60 + 8 * i)
            attrs.append((self.string(n), self.string(v)))
        rec["attrs"] = attrs
        if rec["data"] == NONE:
            if rec["datalen"] != 0:
                raise Bad("data length without data at %d" % off)
            rec["bytes"] = b""
        else:
            if rec["data"] + rec["datalen"] > len(self.b):
                raise Bad("data past the end at %d" % off)
            rec["bytes"] = self.b[rec["data"]:rec["data"] + rec["datalen"]]
        return rec

    def guid_entries(self):
        for i in range(self.guid_count):
            e = self.guid_off + 24 * i
            guid, inst, rec = struct.unpack_from("<16sII", self.b, e)
            yield guid, inst, rec

    def find_by_id(self, guid, instance):
        lo, hi = 0, self.guid_count - 1
        while lo <= hi:
            mid = (lo + hi) // 2
            g, inst, rec = struct.unpack_from("<16sII", self.b, self.guid_off + 24 * mid)
            if (guid, instance) == (g, inst):
                return rec
            if (guid, instance) < (g, inst):
                hi = mid - 1
            else:
                lo = mid + 1
        return NONE

    @staticmethod
    def fold(text):
        return [ord(c) + 32 if "A" <= c <= "Z" else ord(c) for c in text]

    def find_by_name(self, name):
        key = self.fold(name)
        lo, hi = 0, self.name_count - 1
        while lo <= hi:
            mid = (lo + hi) // 2
            e = self.name_off + 12 * mid
            s, lst, cnt = struct.unpack_from("<3I", self.b, e)
            probe = self.fold(self.string(s))
            if key == probe:
                return [self.u32(lst + 4 * k) for k in range(cnt)]
            if key < probe:
                hi = mid - 1
            else:
                lo = mid + 1
        return []


def check_image(name, data):
    """The header of compiled picture data: nine little-endian 32-bit fields
    (kind, width, height, bits, two reserved, palette bytes, image bytes,
    payload bytes), then the payload."""
    if len(data) < 36:
        raise Bad("image %s: shorter than its header" % name)
    kind, width, height, bits, r1, r2, palette, image, payload = struct.unpack_from("<9i", data, 0)
    if r1 or r2:
        raise Bad("image %s: reserved fields set" % name)
    if payload != len(data) - 36:
        raise Bad("image %s: payload %d of %d bytes" % (name, payload, len(data) - 36))
    body = data[36:]
    if kind == 2:
        size, bw, bh, planes, count = struct.unpack_from("<IiiHH", body, 0)
        row = ((count * planes * bw + 31) // 32) * 4
        if size != 40 or (bw, bh) != (width, height) or bits != planes * count:
            raise Bad("image %s: bitmap header disagrees" % name)
        if image != row * bh or payload != 40 + palette + image:
            raise Bad("image %s: bitmap sizes disagree" % name)
    elif kind == 0:
        size, bw, bh2, planes, count = struct.unpack_from("<IiiHH", body, 0)
        if size != 40 or bw != width or bh2 // 2 != height or bits != planes * count or image != payload:
            raise Bad("image %s: icon header disagrees" % name)
    elif kind in (3, 4):
        magic = b"\xff\xd8" if kind == 3 else b"GIF8"
        if not body.startswith(magic) or bits != 0 or image != payload:
            raise Bad("image %s: picture file disagrees" % name)
    else:
        raise Bad("image %s: unknown kind %d" % (name, kind))
    return "\t".join([name, str(kind), str(width), str(height), str(bits), str(payload)])


def hexs(text):
    return text.encode("utf-16-le", "surrogatepass").hex()


def main():
    images = sys.argv[1] == "--images"
    data = open(sys.argv[-1], "rb").read()
    try:
        hive = Hive(data)
        seen = set()
        out = []

        def walk(off, depth, parent):
            if off in seen:
                raise Bad("record %d reached twice" % off)
            seen.add(off)
            rec = hive.record(off)
            if depth > 0 and rec["parent"] != parent:
                raise Bad("parent link of %d disagrees" % off)
            if hive.find_by_id(rec["guid"], rec["instance"]) != off:
                raise Bad("GUID index does not find record %d" % off)
            if rec["name"] and off not in hive.find_by_name(rec["name"]):
                raise Bad("name index does not list record %d" % off)
            if images and rec["type"] == "rsc-Image" and rec["bytes"]:
                out.append(check_image(rec["name"], rec["bytes"]))
            guid = rec["guid"].hex().upper()
            attrs = ",".join("%s=%s" % (hexs(n), hexs(v)) for n, v in rec["attrs"])
            if not images:
                out.append("\t".join([str(depth), "%s:%d" % (guid, rec["instance"]), hexs(rec["type"]),
                                      hexs(rec["name"]), hexs(rec["text"]), attrs, rec["bytes"].hex()]))
            child, prev = rec["child"], NONE
            while child != NONE:
                c = hive.record(child)
                if c["prev"] != prev:
                    raise Bad("previous-sibling link of %d disagrees" % child)
                walk(child, depth + 1, off)
                prev, child = child, c["next"]

        for root in hive.roots:
            if root != NONE:
                walk(root, 0, NONE)
        entries = list(hive.guid_entries())
        if [(g, i) for g, i, _ in entries] != sorted((g, i) for g, i, _ in entries):
            raise Bad("GUID index out of order")
        if len(entries) != len(seen):
            raise Bad("GUID index has %d entries for %d records" % (len(entries), len(seen)))
    except (Bad, struct.error) as error:
        print("bad hive: %s" % error, file=sys.stderr)
        return 1
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))
    return 0


if __name__ == "__main__":
    sys.setrecursionlimit(100000)
    sys.exit(main())
