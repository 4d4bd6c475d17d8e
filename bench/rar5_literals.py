#!/usr/bin/env python3
"""Writes a RAR 5 archive of one packed member whose data is coded as
literals only, for measuring what decoding a RAR 5 member takes when its
data fills the window its header states (no RAR 5 writer is at hand).

Every block carries its tables: the bit-length table gives lengths 8 and
the zero-run code 19 one bit each; the main table gives the 256 literals 8
bits each and every other code none (two runs of code 19), so each literal
is coded as its own byte and the tables take 44 bytes. Block header: flags
(bits in the last byte - 1, size bytes - 1 << 3, last block 40h, tables
80h), check byte (5Ah xor the flags and the size bytes), size.

Usage: rar5_literals.py OUT SIZE WINDOW_BITS [BLOCK_BITS]: SIZE bytes of
fixed pseudo-random data, a window of 128 KB << WINDOW_BITS, blocks of
1 << BLOCK_BITS bytes (default 16).
"""

import random
import struct
import sys
import zlib


def Vint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def Tables():
    bits, count = 0, 0
    for nibble in [0] * 8 + [1] + [0] * 10 + [1]:  # lengths of codes 0-19
        bits, count = bits << 4 | nibble, count + 4
    for _ in range(256):  # code 8 ("0"): a literal's length is 8
        bits, count = bits << 1, count + 1
    rest = 306 + 64 + 16 + 44 - 256
    while rest:  # code 19 ("1") and 7 bits: 11 to 138 zero lengths
        run = min(rest, 138)
        bits, count = (bits << 8) | 0x80 | (run - 11), count + 8
        rest -= run
    assert count % 8 == 0
    return bits.to_bytes(count // 8, 'big')


def Block(data, last):
    body = Tables() + data
    size = len(body)
    size_bytes = 1 if size < 0x100 else 2 if size < 0x10000 else 3
    flags = 7 | (size_bytes - 1) << 3 | 0x80 | (0x40 if last else 0)
    check = 0x5A ^ flags ^ (size & 0xFF) ^ (size >> 8 & 0xFF) ^ (size >> 16 & 0xFF)
    return bytes([flags, check]) + size.to_bytes(size_bytes, 'little') + body


def Header(head_type, fields, data=None):
    flags, sizes = 0, b''
    if data is not None:
        flags, sizes = 0x0002, Vint(len(data))
    body = Vint(head_type) + Vint(flags) + sizes + fields
    sized = Vint(len(body)) + body
    return struct.pack('<I', zlib.crc32(sized)) + sized + (data or b'')


def Archive(name, data, window_bits, block_bits=16):
    step = 1 << block_bits
    packed = b''.join(Block(data[at:at + step], at + step >= len(data)) for at in range(0, len(data), step))
    compression = 3 << 7 | window_bits << 10  # version 0, method 3
    fields = (Vint(0x0004) + Vint(len(data)) + Vint(0x20) + struct.pack('<I', zlib.crc32(data)) +
              Vint(compression) + Vint(0) + Vint(len(name)) + name)
    return (b'Rar!\x1a\x07\x01\x00' + Header(1, Vint(0)) + Header(2, fields, packed) +
            Header(5, Vint(0)))


def main():
    out, size, window_bits = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    block_bits = int(sys.argv[4]) if len(sys.argv) > 4 else 16
    data = random.Random(size).randbytes(size)
    with open(out, 'wb') as f:
        f.write(Archive(b'random.bin', data, window_bits, block_bits))


if __name__ == '__main__':
    main()
