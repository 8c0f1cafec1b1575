# Prints each record of one stored Signal_*.dat or Channel_*.dat file: its number and its values.
import os, re, stat, struct, sys

if len(sys.argv) != 2:
    print("usage: read_signal.py <Signal_*.dat or Channel_*.dat>", file=sys.stderr)
    sys.exit(2)
def unreadable(reason):
    sys.exit(f"read_signal.py: {sys.argv[1]} cannot be read: {reason}")
kinds = {stat.S_IFIFO: "a FIFO", stat.S_IFSOCK: "a socket", stat.S_IFCHR: "a device", stat.S_IFBLK: "a device"}
try:  # opened without waiting for a writer, and read only when it is a regular file: a FIFO never holds it up
    with open(os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK), "rb", buffering=0) as file:
        held = os.fstat(file.fileno())
        if not stat.S_ISREG(held.st_mode):
            unreadable(f"it is {kinds.get(stat.S_IFMT(held.st_mode), 'no regular file')}, not a regular file")
        data = file.read()
except OSError as error:  # missing, unreadable, a folder, a disk that fails
    unreadable(error.strerror)
if len(data) < held.st_size:  # reads that ended early: the bytes after them are lost, never the file's end
    unreadable(f"the reads ended after {len(data)} of the {held.st_size} bytes the file holds")
if not re.match(rb"<\?xml[^>]*\?>\s*<(Signal|Channel)[ >]", data):  # header.xml, Notes.txt, events.xml
    sys.exit(f"read_signal.py: {sys.argv[1]} is no Signal or Channel file")
if len(data) < 8192:
    sys.exit(f"read_signal.py: {sys.argv[1]} is cut short: {len(data)} bytes, its head alone has 8192")
head = data[:8192].decode("utf-8", "replace")  # an XML head filled up with spaces to 8192 bytes
found = [re.search(f"<{tag}>({pattern})</{tag}>", head) for tag, pattern in
         (("Bytes", "[1-9][0-9]*"), ("Length", "[0-9]+"), ("Type", "\\w+"))]
if None in found:
    sys.exit(f"read_signal.py: the head of {sys.argv[1]} names no record size, value count or type")
size, count, kind = int(found[0][1]), int(found[1][1]), found[2][1]
code = {"FLOAT64": "d", "FLOAT32": "f", "INT8": "b", "INT16": "h", "INT32": "i", "INT64": "q",
        "UINT8": "B", "UINT16": "H", "UINT32": "I", "UINT64": "Q"}
if kind not in code:  # BLOCK: the GUI's events, each record an XML text filled up with zero bytes
    sys.exit(f"read_signal.py: {sys.argv[1]} holds {kind} records; this example reads numbers only")
layout = "<%d%s" % (count, code[kind])  # little-endian
try:
    for k in range((len(data) - 8192) // size):  # a partly written last record is not counted
        print(k, *struct.unpack_from(layout, data, 8192 + k * size))
    sys.stdout.flush()
except BrokenPipeError:  # a reader that stopped early (| head) took what it wanted
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())  # nothing left to flush at the exit
