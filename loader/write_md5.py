# Writes the ".md5" companion of a file: its 16-byte MD5 digest, nothing else.
import hashlib
import sys

path = sys.argv[1]
with open(path, "rb") as f:
    digest = hashlib.md5(f.read()).digest()
with open(path + ".md5", "wb") as f:
    f.write(digest)
