# Prints each record of one stored Signal_*.dat or Channel_*.dat file: its number and its values.
import re, struct, sys

data = open(sys.argv[1], "rb").read()
head = data[:8192].decode("utf-8")  # an XML head filled up with spaces to 8192 bytes
size, count = (int(re.search(f"<{tag}>(\\d+)</{tag}>", head)[1]) for tag in ("Bytes", "Length"))
kind = re.search("<Type>(\\w+)</Type>", head)[1]
code = {"FLOAT64": "d", "FLOAT32": "f", "INT8": "b", "INT16": "h", "INT32": "i", "INT64": "q",
        "UINT8": "B", "UINT16": "H", "UINT32": "I", "UINT64": "Q"}
if kind not in code:  # BLOCK: the GUI's events, each record an XML text filled up with zero bytes
    sys.exit(f"read_signal.py: {sys.argv[1]} holds {kind} records; this example reads numbers only")
layout = "<%d%s" % (count, code[kind])  # little-endian
for k in range((len(data) - 8192) // size):  # a partly written last record is not counted
    print(k, *struct.unpack_from(layout, data, 8192 + k * size))
