#!/usr/bin/env python3
"""Writes the hand-made seed files of the fuzz corpora (corpus/<target>/seed-*). Inputs that
libFuzzer found worth keeping, and regression inputs of fixed faults, sit beside them."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def block(header, status, samples):
    b = bytearray([header, status, header]) + bytearray(samples[:250])
    c = crc16(b)
    return b + bytes([c & 0xFF, c >> 8, 0])


def eye_trace(front=40, back=100, retina=300):
    t = [10] * 501
    for p in (front, back, retina):
        t[p] = 230
        t[p + 1] = 180
    return t


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(d, "seed-" + name), "wb") as f:
        f.write(bytes(data))


trace = eye_trace()
frame = block(0x0A, 3, trace[:250]) + block(0x0A, 3, trace[250:500])
write("answer", "valid", frame)
write("answer", "footswitch", block(0x0A, 1, trace[:250]) + block(0x0A, 1, trace[250:500]))
write("answer", "bad-crc", frame[:300] + bytes([frame[300] ^ 1]) + frame[301:])
write("answer", "short-510", frame[:510])
write("answer", "long-513", frame + b"\x00")
write("answer", "empty", b"")
write("answer", "one-byte", b"\x0a")

def record(port="1", baud="115200", data="8", stop="1", parity="NONE", cf="-2.75",
           hosp="City Eye Hospital", addr="1 Main Street", dr="Dr. A. Smith", spare=" " * 27):
    def fit(t, w):
        return t.encode("latin-1")[:w].ljust(w, b" ")
    return (fit(port, 2) + fit(baud, 6) + fit(data, 1) + fit(stop, 1) + fit(parity, 4) + fit(cf, 5)
            + fit(hosp, 254) + fit(addr, 254) + fit(dr, 254) + spare.encode("latin-1"))

write("settings", "record", record())
write("settings", "defaults", record(cf="", hosp="", addr="", dr=""))
write("settings", "with-tail", record() + b"bytes beyond the record\n")
write("settings", "short", record()[:300])
write("settings", "latin1", record(hosp="Cl\xednica Oft\xe1lmica", dr="Dr. M\xfcller\xa0", cf="abc"))
write("settings", "empty", b"")

for i, text in enumerate(["2,5", "2 . 5", "50%", "", "   ", "-3", "x1", "12.5mm", "1e308", "1e309", "-2.755",
                          "0.125", "2.675", "1e-320", "+.5e-3", "23.456", "1234567.891", "-0.004", "9.5"]):
    write("numbers", "text-%02d" % i, bytes([i % 9]) + text.encode("utf-8"))
write("numbers", "double", b"\x02" + struct.pack("<d", -1234.567))

def validate_seed(keys):
    # text "", tag "", argument bytes, then the typed keys
    return bytes([0, 0, 5, 0, 46, 0, 1, 2, 0]) + keys.encode("latin-1")

write("validate", "typing", validate_seed("43.25"))
write("validate", "second-point", validate_seed("4.3.2"))
write("validate", "backspace", validate_seed("43.2\b\b\b\b123"))
write("validate", "letters", validate_seed("a-n9"))

csv = ",".join(str(v) for v in trace)
write("tracetext", "stored", struct.pack("<H", 601) + csv.encode())
write("tracetext", "empty", struct.pack("<H", 601))
write("tracetext", "odd", struct.pack("<H", 700) + b",,1.5,2.5,-3,abc,300,1e3,%,")

def echo_seed(eye, velocity, calib, t, manual=False):
    return bytes([eye | (0x80 if manual else 0)]) + struct.pack("<H", velocity + 1000) + bytes([calib]) + bytes(t)

write("echo", "phakic", echo_seed(0, 1550, 128, trace))
write("echo", "aphakic", echo_seed(1, 1532, 140, [0] * 250 + [230] + [0] * 250))
write("echo", "pseudo", echo_seed(2, 1532, 128, eye_trace(40, 100, 320)))
write("echo", "manual", echo_seed(0, 1550, 128, [10] * 300 + [230] + [10] * 200, manual=True))
write("echo", "noisy", echo_seed(0, 1550, 128, [230, 100] * 250 + [230]))

# reportfill: flags, template text, 0, typed value, 0, image folder
template = open(os.path.join(HERE, "..", "resources", "ascan.html"), "rb").read()
write("reportfill", "template-text", b"\x00" + template + b"\x00Dr. O'Neil & <Sons> \"Eye\"\x00C:\\Orvi\\Images")
write("reportfill", "template-markup", b"\x01" + template[:600] + b"\x00<br> line\x00\\\\server\\share")
write("reportfill", "fields", b"\x02" + b"  \"{a},b\" tail, {bb} | x,\t{ccc}{a}\r\nsrc='{k}' {k}\r{}\n{open\x00{a} & {bb}\x00")
write("reportfill", "empty", b"")

# crypto: mode byte, then the buffer or file
write("crypto", "password-array", b"\x00\x01\x00\x09orvi-test" + bytes.fromhex("ab4ac6ecebaf792a1150d46145cb"))
write("crypto", "password-file", b"\x01\x09orvi-test" + b"ciphertext" + b"saltsaltsal\x00" + bytes([12]))
write("crypto", "keypair-file", b"\x02\x00" + b"body" + bytes([1, 2, 0, 0, 1, 0x68, 0, 0, 0, 0xa4, 0, 0]) + b"\x55" * 128 + bytes([140]))
pub = bytes([6, 2, 0, 0, 0, 0xa4, 0, 0]) + b"RSA1" + struct.pack("<II", 1024, 65537) + b"\xff" * 127 + b"\xc1"
write("crypto", "public-blob", b"\x03" + pub)
write("crypto", "private-blob", b"\x04\x03pwd" + bytes([7, 2, 0, 0, 0, 0xa4, 0, 0]) + b"RSA2" + struct.pack("<II", 1024, 65537) + b"\x11" * 580)
write("crypto", "simple-blob", b"\x05" + bytes([1, 2, 0, 0, 1, 0x68, 0, 0, 0, 0xa4, 0, 0]) + b"\x33" * 128)
write("crypto", "compressed-array", b"\x06" + struct.pack("<I", 26) + zlib.compress(b"abcdefghijklmnopqrstuvwxyz"))
write("crypto", "compressed-file", b"\x07" + struct.pack("<I", 1000) + zlib.compress(b"A" * 1000))
write("crypto", "compressed-lie", b"\x07" + struct.pack("<I", 0x7fffffff) + zlib.compress(b"B" * 3000))

# htmlcell: flags, columns, rows, then headings, totals, picked rows 1 and 2, group, titles, cells
def html_seed(flags, heads, rows_cells, tot=b"", p1=b"", p2=b"", grp=b"", titles=b"Page\nTitle\nSub\nFooter"):
    cols = len(heads.split(b","))
    cells = [rows_cells[r][c] for c in range(cols) for r in range(len(rows_cells))]
    return bytes([flags, cols - 1, len(rows_cells)]) + b"\x00".join([heads, tot, p1, p2, grp, titles] + cells)

write("htmlcell", "plain", html_seed(0x44, b"Name,Amount,<b>",
      [[b"\x00Ann <script>", b"\x0312.5", b"\x00a & b \"q\""], [b"\x01", b"\x02-3", b"\x00line\r\nnext"]], tot=b"Amount", p1=b"2"))
write("htmlcell", "test", html_seed(0x1d, b"Qty,Release Date,Cl. Stock,Date & Time",
      [[b"\x063.6", b"\x062024-01-02", b"\x00x<y", b"\x052024-01-02T03:04:05"], [b"\x02" + b"7", b"\x04" + b"2023-12-31", b"\x06", b"\x06bad"]],
      tot=b"Qty", p1=b"1", p2=b"2"))
write("htmlcell", "grouped", html_seed(0x56, b"Group,Date,Value",
      [[b"\x00g1", b"\x062024-02-03", b"\x031.5"], [b"\x00g1", b"\x01", b"\x032"], [b"\x00<g2>", b"\x06x", b"\x06-1"]],
      tot=b"Value", grp=b"Group"))
write("htmlcell", "bad-picked", html_seed(0x00, b"A", [[b"\x00a"]], p1=b"x"))
write("htmlcell", "no-headings", bytes([0, 0, 1]))
