#!/usr/bin/env python3
"""Reads a deployment package the way anything outside the system would: from
the package format alone (loader bytes, resource bytes, a table of 32-byte
entries, a 24-byte "MRVRSRC1" trailer; a 184-byte launch record). Checks
every entry against the file, unpacks and unscrambles the application and the
runtime, checks their digests and sizes against the record, and prints what it
found as JSON. Exits 1 with a message on any inconsistency.

Usage: read_package.py PACKAGE [--hive OUT] [--runtime OUT] [--key KEY]"""
import hashlib
import json
import struct
import sys
import zlib

RT_ICON, RT_RCDATA, RT_GROUP_ICON = 3, 10, 14


def fail(message):
    print("read_package: " + message, file=sys.stderr)
    sys.exit(1)


def text(field):
    return field.split(b"\0", 1)[0].decode("latin-1")


def main(argv):
    path = argv[1]
    options = dict(zip(argv[2::2], argv[3::2]))
    key = options.get("--key", "").encode("ascii")
    data = open(path, "rb").read()
    if len(data) < 24 or data[-24:-16] != b"MRVRSRC1":
        fail("no trailer")
    table_offset, count, fmt = struct.unpack("<QII", data[-16:])
    if fmt != 1:
        fail("format %d" % fmt)
    table_end = len(data) - 24
    if table_offset + 32 * count != table_end:
        fail("table does not end at the trailer")
    resources = {}
    order = []
    for i in range(count):
        rtype, rid, lang, zero, offset, size = struct.unpack_from("<IIIIQQ", data, table_offset + 32 * i)
        if zero != 0 or offset + size > table_offset:
            fail("entry %d does not fit" % i)
        resources[(rtype, rid)] = data[offset:offset + size]
        order.append([rtype, rid, lang])
    record = resources.get((RT_RCDATA, 5002))
    if record is None or len(record) != 184:
        fail("no launch record")
    (flags,) = struct.unpack_from("<I", record, 48)
    runtime_size, app_size, build_time = struct.unpack_from("<III", record, 172)
    out = {
        "resources": order,
        "guid": record[0:16].hex(),
        "flags": flags,
        "target": text(record[52:72]),
        "version": text(record[72:102]),
        "policy": text(record[102:122]),
        "name": text(record[122:172]),
        "nameField": record[122:172].hex(),
        "runtimeSize": runtime_size,
        "appSize": app_size,
        "buildTime": build_time,
        "runtimeDigest": record[16:32].hex(),
        "appDigest": record[32:48].hex(),
    }
    app = resources.get((RT_RCDATA, 5001))
    if app is None:
        fail("no application")
    if flags & 0x1:
        app = zlib.decompress(app)
    if flags & 0x8:
        if len(key) != 36:
            fail("the application is scrambled: give --key")
        app = bytes(b ^ key[i % 36] for i, b in enumerate(app))
    if len(app) != app_size or hashlib.md5(app).digest() != record[32:48]:
        fail("application size or digest differs from the record")
    out["hiveMagic"] = struct.unpack_from("<I", app, 0)[0] if len(app) >= 4 else 0
    if "--hive" in options:
        open(options["--hive"], "wb").write(app)
    runtime = resources.get((RT_RCDATA, 5000))
    if bool(flags & 0x4) != (runtime is not None):
        fail("runtime flag and resource 5000 disagree")
    if runtime is not None:
        if flags & 0x1:
            runtime = zlib.decompress(runtime)
        if len(runtime) != runtime_size or hashlib.md5(runtime).digest() != record[16:32]:
            fail("runtime size or digest differs from the record")
        if "--runtime" in options:
            open(options["--runtime"], "wb").write(runtime)
    group = resources.get((RT_GROUP_ICON, 100))
    if group is not None:
        reserved, gtype, n = struct.unpack_from("<HHH", group, 0)
        if reserved != 0 or gtype != 1 or len(group) != 6 + 14 * n:
            fail("icon group is malformed")
        icons = []
        for i in range(n):
            w, h, colours, res, planes, bits, size, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            image = resources.get((RT_ICON, number))
            if image is None or len(image) != size:
                fail("icon image %d is missing or has another size" % number)
            icons.append({"number": number, "width": w, "height": h, "bits": bits, "size": size,
                          "md5": hashlib.md5(image).hexdigest()})
        out["icons"] = icons
    print(json.dumps(out, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
