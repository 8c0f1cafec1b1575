# Prints each record of one stored Signal_*.dat file: its number and its values.
import re, struct, sys

data = open(sys.argv[1], "rb").read()
head = data[:8192].decode("utf-8")  # an XML head filled up with spaces to 8192 bytes
size, count = (int(re.search(f"<{tag}>(\\d+)</{tag}>", head)[1]) for tag in ("Bytes", "Length"))
code = {"FLOAT64": "d", "FLOAT32": "f", "INT8": "b", "INT16": "h", "INT32": "i", "INT64": "q"}
layout = "<%d%s" % (count, code[re.search("<Type>(\\w+)</Type>", head)[1]])  # little-endian
for k in range((len(data) - 8192) // size):  # a partly written last record is not counted
    print(k, *struct.unpack_from(layout, data, 8192 + k * size))
