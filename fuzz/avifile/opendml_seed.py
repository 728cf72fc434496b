#!/usr/bin/env python3
# A 4x4 24-bit file of four frames indexed only by an OpenDML super index
# whose 64 entries all name its one standard index: the shape hostile files
# use to multiply an index (read once, it lists the four frames; read for
# every entry, more chunks than the file's bytes can hold).
import struct
import sys

def chunk(tag, data):
    return tag + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')
def lst(kind, body):
    return chunk(b'LIST', kind + body)
W = H = 4
frames = 4
frame = lambda f: bytes((x * 13 + f * 40) & 255 for x in range(W * H * 3))
avih = struct.pack('<10I4I', 100000, 0, 0, 0, frames, 0, 1, 0, W, H, 0, 0, 0, 0)
strh = b'vidsDIB ' + struct.pack('<IHHIIIIIIII4h', 0, 0, 0, 0, 1, 10, 0, frames, 0, 0xFFFFFFFF, 0, 0, 0, W, H)
strf = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, W * H * 3, 0, 0, 0, 0)
entries = 64
def indx(ix_at, ix_size):
    body = struct.pack('<HBBI4s3I', 4, 0, 0, entries, b'00db', 0, 0, 0)
    for _ in range(entries):
        body += struct.pack('<QII', ix_at, ix_size, frames)
    return chunk(b'indx', body)
def build(ix_at, ix_size):
    hdrl = lst(b'hdrl', chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf) + indx(ix_at, ix_size)))
    head = b'RIFF' + b'\0\0\0\0' + b'AVI ' + hdrl
    movi_at = len(head) + 8  # the 'movi' type field
    body, offsets = b'', []
    for f in range(frames):
        offsets.append(movi_at + 4 + len(body) + 8)
        body += chunk(b'00db', frame(f))
    ix = struct.pack('<HBBI4sQI', 2, 0, 1, frames, b'00db', 0, 0)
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
