#!/usr/bin/env python3
# A 16x16 24-bit file of two frames indexed only by an OpenDML super index
# whose three entries name the one standard index (all of them the same
# one), the shape hostile files use to multiply an index.
import struct
import sys

def chunk(tag, data):
    return tag + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')
def lst(kind, body):
    return chunk(b'LIST', kind + body)
W = H = 16
frame = lambda f: bytes((x * 13 + f * 40) & 255 for x in range(W * H * 3))
avih = struct.pack('<10I4I', 100000, 0, 0, 0, 2, 0, 1, 0, W, H, 0, 0, 0, 0)
strh = b'vidsDIB ' + struct.pack('<IHHIIIIIIII4h', 0, 0, 0, 0, 1, 10, 0, 2, 0, 0xFFFFFFFF, 0, 0, 0, W, H)
strf = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, W * H * 3, 0, 0, 0, 0)
entries = 3
def indx(ix_at, ix_size):
    body = struct.pack('<HBBI4s3I', 4, 0, 0, entries, b'00db', 0, 0, 0)
    for _ in range(entries):
        body += struct.pack('<QII', ix_at, ix_size, 2)
    return chunk(b'indx', body)
def build(ix_at, ix_size):
    hdrl = lst(b'hdrl', chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf) + indx(ix_at, ix_size)))
    head = b'RIFF' + b'\0\0\0\0' + b'AVI ' + hdrl
    movi_at = len(head) + 8  # the 'movi' type field
    body, offsets = b'', []
    for f in range(2):
        offsets.append(movi_at + 4 + len(body) + 8)
        body += chunk(b'00db', frame(f))
    ix = struct.pack('<HBBI4sQI', 2, 0, 1, 2, b'00db', 0, 0)
    for o in offsets:
        ix += struct.pack('<II', o, W * H * 3)
    at = movi_at + 4 + len(body)
    body += chunk(b'ix00', ix)
    whole = head + lst(b'movi', body)
    return bytearray(whole), at, 8 + len(ix)
data, at, size = build(0, 0)
data, at2, size2 = build(at, size)
assert at2 == at
data[4:8] = struct.pack('<I', len(data) - 8)
sys.stdout.buffer.write(bytes(data))
