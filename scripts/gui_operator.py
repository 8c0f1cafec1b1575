#!/usr/bin/python3
"""A minimal operator for the measurement core: it plays the GUI's part over the core's TCP link.

It brings the hardware up, runs one measurement for the given seconds, stops it and quits the core,
printing every state the core reports and every notification it queues. Once the run measures, it marks the
track with each --note (a Note) and each --point (a point measurement, the text its description) as the GUI
does (CommandInsertTrackEvents): the Notes at once, the point measurements one after the other, each asked for
once the event of the one before is stored, as the core takes one at a time; with --pause it pauses the run
halfway for that many seconds and resumes it (CommandPauseMeasurement). The messages are the core's own schemas, compiled for Python with protoc at start-up
into a temporary folder.

With --open it drives an evaluation core (/eval, port 12346) instead: it opens the stored measurement (its
folder name, a path from the data folder or an absolute path), prints every record of one signal of the
main domain TVK (--signal, the track position ln unless told) as "<record> <value>" lines, and quits the core.
An empty --open names no measurement: the script refuses it itself, and still quits the core. With --close it
then closes the measurement as a GUI does (CommandOpenMeasurement with an empty measurementPath), which the core
answers once it is back in the state the open came from, and says that no measurement is open and which state
the core is in before it quits the core.

It ends with 0 only when the core did all it was asked: a command or a mark the core refused, and an error the
core reported (such as "Error during stop of measurement!"), end it with 1, each named at its end. It gives up
when no core listens within --connect-timeout seconds, and when the core leaves a request unanswered for
--timeout seconds (an open of a large measurement takes its time). It quits the core it drove in
every case, and waits (up to --timeout) until the core has taken the quit; it says so when it gives up. It needs
the Python protobuf package: where the python3 that runs it lacks it, it runs on with /usr/bin/python3, else
it says what to install. Given --core-pid, it drives that core
and no other: it connects only once that process listens on the address (another program listening there
is never driven), waits for it while it starts (up to --timeout), and gives up as soon as it has ended. A
process that does not run the TVK-Core program, or does not listen on the address, is neither driven nor
signalled: a reused or mistyped number must not end another program.

Usage: gui_operator.py [--address $TVK_GUI_ADDRESS or 127.0.0.1] [--port 12345] [--seconds 5] [--timeout 60]
                       [--connect-timeout 5] [--core-pid PID] [--note TEXT]... [--point TEXT]... [--pause SECONDS]
       gui_operator.py --open MEASUREMENT [--signal ln] [--close] [--port 12346] [--address ...] [--core-pid PID]
"""

import argparse
import glob
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import xml.sax.saxutils

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MESSAGES = os.path.join(REPO, "src", "messages")

# The frame header: payload length (not counting the header) and message code, both big-endian.
HEADER = struct.Struct(">IH")

CODES = {
    "CommandQuit": 0,
    "SuccessResponse": 11,
    "MessageProcessingFailed": 10,
    "RequestStatus": 1000,
    "ResponseStatus": 1001,
    "CommandHWUp": 1010,
    "CommandStartMeasurement": 1012,
    "CommandPauseMeasurement": 1014,
    "CommandStopMeasurement": 1016,
    "CommandInsertTrackEvents": 1026,
    "RequestBufferedSignalRanges": 1024,
    "ResponseBufferedSignalDataRanges": 1025,
    "RequestSignalData": 30,
    "ResponseSignalData": 31,
    "RequestMeasurementInfo": 41,
    "ResponseMeasurementInfo": 42,
    "CommandOpenMeasurement": 2001,
    "RequestOfflineState": 2002,
    "ResponseOfflineState": 2003,
}


# The interpreter that Debian's python3-protobuf serves; a pyenv or virtual environment python3 first on
# PATH often lacks the package.
SYSTEM_PYTHON = "/usr/bin/python3"


def has_protobuf(python):
    probe = [python, "-c", "import google.protobuf"]
    return subprocess.run(probe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def require_protobuf(args, patience):
    """Runs on with an interpreter that has the protobuf package: this one, else the system's python3.

    Without one anywhere the script cannot speak to the core: it says what is missing and how to run it, and
    quits the core it was to drive (as its stop signal does), so that no core is left holding its lock; a
    process that is not that core is left alone."""
    try:
        import google.protobuf  # noqa: F401
        return
    except ImportError:
        pass
    # Run again once at most: the variable marks the second run.
    if os.environ.get("TVK_OPERATOR_RERUN") != "1" and os.path.exists(SYSTEM_PYTHON) and has_protobuf(SYSTEM_PYTHON):
        print("operator: %s lacks the protobuf package; running with %s" % (sys.executable, SYSTEM_PYTHON),
              file=sys.stderr)
        sys.stdout.flush()
        os.environ["TVK_OPERATOR_RERUN"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    print("operator: the Python package protobuf is missing for %s: install Debian's python3-protobuf "
          "(sudo apt-get install python3-protobuf) and run the script as '%s %s', or install protobuf "
          "into this python" % (sys.executable, SYSTEM_PYTHON, " ".join(["scripts/gui_operator.py"] + sys.argv[1:])),
          file=sys.stderr)
    if args.core_pid is not None:
        problem = core_problem(args.core_pid, args.address, args.port, patience)
        if problem is None:
            os.kill(args.core_pid, signal.SIGTERM)
            print("operator: asked the core (process %d) to quit" % args.core_pid, file=sys.stderr)
        else:
            print("operator: %s; nothing is signalled" % problem, file=sys.stderr)
    sys.exit(3)


def compile_schemas(out):
    """Compiles the core's schemas into the folder out and imports them."""
    protos = sorted(glob.glob(os.path.join(MESSAGES, "*.proto")))
    subprocess.run(["protoc", "-I", MESSAGES, "--python_out", out] + protos, check=True)
    sys.path.insert(0, out)
    import CommonApp_pb2
    import MeasurementApp_pb2
    import OfflineApp_pb2
    return CommonApp_pb2, MeasurementApp_pb2, OfflineApp_pb2


def process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A child that has ended but was not reaped yet still answers kill; its state tells.
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


# The program a core runs; a process started in the background by a shell runs the shell until its exec.
CORE_PROGRAM = "TVK-Core"
EXEC_GRACE_S = 2.0


def program_of(pid):
    """The file name of the program the process runs: its /proc exe, else its first argument; empty when
    neither can be read (an ended process)."""
    try:
        path = os.readlink("/proc/%d/exe" % pid)
    except OSError:
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                path = cmdline.read().split(b"\0")[0].decode("utf-8", "replace")
        except OSError:
            return ""
    # A program rebuilt while it runs shows as "<path> (deleted)".
    if path.endswith(" (deleted)"):
        path = path[:-len(" (deleted)")]
    return os.path.basename(path)


def core_problem(pid, address, port, patience):
    """Why the process is not the core to drive, or None once it runs the TVK-Core program and listens on the
    address and port. A core that is still starting is waited for, up to patience seconds."""
    where = "%s:%d" % (address, port)
    started = time.time()
    while True:
        if not process_alive(pid):
            return "the core (process %d) ended before it listened on %s" % (pid, where)
        program = program_of(pid)
        if program == CORE_PROGRAM and listens(pid, address, port):
            return None
        if program != CORE_PROGRAM and time.time() > started + EXEC_GRACE_S:
            return "process %d is no %s: it runs %s" % (pid, CORE_PROGRAM, program or "a program that cannot be told")
        if time.time() > started + patience:
            return "no core listens on %s: process %d does not (gave up after %g s)" % (where, pid, patience)
        time.sleep(0.2)


def listening_socket_inodes(address, port):
    """The inodes of the sockets that listen on the IPv4 address and port (from /proc/net/tcp)."""
    try:
        packed = socket.inet_aton(socket.gethostbyname(address))
    except OSError:
        raise SystemExit("operator: --core-pid needs an IPv4 address, not %s" % address)
    wanted = "%s:%04X" % (packed[::-1].hex().upper(), port)
    inodes = set()
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            if fields[1] == wanted and fields[3] == "0A":
                inodes.add(fields[9])
    return inodes


def listens(pid, address, port):
    """Whether the process holds a socket that listens on the address and port."""
    inodes = listening_socket_inodes(address, port)
    try:
        descriptors = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for descriptor in descriptors:
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, descriptor))
        except OSError:
            continue
        if target.startswith("socket:[") and target[8:-1] in inodes:
            return True
    return False


class CoreLink:
    def __init__(self, address, port, patience, core_pid, reply_timeout):
        self.core_pid = core_pid
        # How long one answer of the core may take: an open of a large measurement is answered only once it is read.
        self.reply_timeout = reply_timeout
        where = "%s:%d" % (address, port)
        deadline = time.time() + patience
        if core_pid is not None:
            problem = core_problem(core_pid, address, port, patience)
            if problem is not None:
                raise SystemExit("operator: %s" % problem)
        while True:
            self.check_core_alive("before it listened on %s" % where)
            try:
                self.sock = socket.create_connection((address, port), timeout=max(0.2, deadline - time.time()))
                self.sock.settimeout(reply_timeout)
                return
            except OSError:
                pass
            if time.time() > deadline:
                raise SystemExit("operator: no core listens on %s (gave up after %g s)" % (where, patience))
            time.sleep(0.2)

    def check_core_alive(self, when):
        if self.core_pid is not None and not process_alive(self.core_pid):
            raise SystemExit("operator: the core (process %d) ended %s" % (self.core_pid, when))

    def _read_exactly(self, count):
        data = b""
        while len(data) < count:
            try:
                chunk = self.sock.recv(count - len(data))
            except socket.timeout:
                raise SystemExit("operator: the core left a request unanswered for %g s (--timeout)" %
                                 self.reply_timeout)
            except OSError as error:
                raise SystemExit("operator: the link to the core failed: %s" % error)
            if not chunk:
                self.check_core_alive("while the operator played")
                raise SystemExit("operator: the core closed the connection")
            data += chunk
        return data

    def exchange(self, name, message):
        self.check_core_alive("while the operator played")
        payload = message.SerializeToString()
        try:
            self.sock.sendall(HEADER.pack(len(payload), CODES[name]) + payload)
        except OSError as error:
            raise SystemExit("operator: the link to the core failed: %s" % error)
        length, code = HEADER.unpack(self._read_exactly(HEADER.size))
        return code, self._read_exactly(length)


class Failures:
    """What did not go as the operator asked: the commands the core refused, or answered otherwise, and the
    errors it reported. Any of them ends the script with 1."""

    def __init__(self):
        self.said = []

    def add(self, what):
        self.said.append(what)

    def tell(self):
        for what in self.said:
            print("operator: failed: %s" % what)


def report(messages, failures):
    """Prints the notifications the core queued: each is handed over once, by whichever answer carries it. An
    error among them is a failure of the play."""
    for note in messages:
        detail = note.maybeTechnicalDetails.msgID if note.HasField("maybeTechnicalDetails") else ""
        print("operator: core says: %s %s" % (note.localizableMessage.msgID, detail))
        if note.severity == type(note).error:
            failures.add("the core reported an error: %s %s" % (note.localizableMessage.msgID, detail))


def state_of(status):
    """The core state the status names; None where it names none: the core is changing state (a stop that
    failed passes through an error on its way back to HW up) or stays in an error (a configuration it cannot
    read)."""
    for field, _ in status.ListFields():
        if field.name.startswith("coreState"):
            return field.name[len("coreState"):]
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default=os.environ.get("TVK_GUI_ADDRESS") or "127.0.0.1",
                        help="the core's GUI address: TVK_GUI_ADDRESS as the core reads it, else 127.0.0.1")
    parser.add_argument("--port", type=int, help="the core's GUI port: 12345, or 12346 with --open")
    parser.add_argument("--open", metavar="MEASUREMENT",
                        help="evaluate this stored measurement instead: its folder name, a path from the data "
                             "folder or an absolute path")
    parser.add_argument("--signal", default="ln", help="the signal of the main domain that --open prints")
    parser.add_argument("--close", action="store_true",
                        help="with --open: close the measurement after printing its signal, as a GUI does "
                             "(CommandOpenMeasurement with an empty measurementPath), before quitting the core")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--note", action="append", default=[], metavar="TEXT",
                        help="a Note to mark the track with once the run measures (may be given again)")
    parser.add_argument("--point", action="append", default=[], metavar="TEXT",
                        help="a point measurement to take once the run measures, TEXT its description (may be given "
                             "again: each is asked for once the event of the one before is stored)")
    parser.add_argument("--pause", type=float, metavar="SECONDS",
                        help="pause the run halfway for that many seconds, then resume it")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="longest wait for a state, and for the core's answer to one request, in seconds")
    parser.add_argument("--connect-timeout", type=float, default=5.0, help="longest wait for the core to listen")
    parser.add_argument("--core-pid", type=int, help="the process of the core to drive")
    args = parser.parse_args()
    if args.close and args.open is None:
        parser.error("--close closes the measurement that --open opens: give --open MEASUREMENT with it")
    if args.open is not None and (args.note or args.point or args.pause is not None):
        parser.error("--note, --point and --pause mark a measurement run: give them without --open")
    # An --open given empty is still an --open: it drives the evaluation core, which is then quit.
    evaluating = args.open is not None
    if args.port is None:
        args.port = 12346 if evaluating else 12345
    # A core of our own that still runs is starting: it is worth waiting for as long as for a state.
    patience = args.connect_timeout if args.core_pid is None else max(args.connect_timeout, args.timeout)

    require_protobuf(args, patience)
    # A stop signal ends the script through its cleanup (the core quit, the schemas' folder removed), as an
    # error does.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda received, frame: sys.exit(128 + received))
    schemas = tempfile.mkdtemp(prefix="tvk-operator-")
    try:
        return play(args, evaluating, patience, *compile_schemas(schemas))
    finally:
        shutil.rmtree(schemas, ignore_errors=True)


def play(args, evaluating, patience, common, measurement, offline):
    """Drives the core (a measurement, or the open with evaluating) and quits it; the exit code."""
    link = CoreLink(args.address, args.port, patience, args.core_pid, args.timeout)
    failures = Failures()

    def status():
        code, payload = link.exchange("RequestStatus", measurement.RequestStatus())
        if code != CODES["ResponseStatus"]:
            raise SystemExit("operator: unexpected answer %d to RequestStatus" % code)
        reply = measurement.ResponseStatus()
        reply.ParseFromString(payload)
        report(reply.messages, failures)
        return state_of(reply)

    def send(name, message):
        """Sends the command; whether the core accepted it, and its reason or its answer's code."""
        code, payload = link.exchange(name, message)
        if code != CODES["SuccessResponse"]:
            return False, "answered with code %d" % code
        answer = common.SuccessResponse()
        answer.ParseFromString(payload)
        reason = answer.failureReason.msgID if answer.HasField("failureReason") else ""
        return answer.wasActionSuccessful, ("accepted " if answer.wasActionSuccessful else "refused ") + reason

    def command(name, message, told=None, answer=None, counted=True):
        """Sends the command (unless its answer is given) and says how the core answered it, naming it as told
        (else by its name); a command not accepted is a failure of the play unless told it is not counted."""
        told = told or name
        accepted, said = answer or send(name, message)
        print("operator: %s %s" % (told, said))
        if not accepted and counted:
            failures.add("%s %s" % (told, said))
        return accepted

    def ask(name, message, answer_name, answer):
        code, payload = link.exchange(name, message)
        if code != CODES[answer_name]:
            raise SystemExit("operator: unexpected answer %d to %s" % (code, name))
        answer.ParseFromString(payload)
        return answer

    def reported(messages):
        report(messages, failures)

    def wait_for(wanted):
        deadline = time.time() + args.timeout
        last = ""  # no state seen yet; a status that names none is None
        while time.time() < deadline:
            current = status()
            if current != last:
                print("operator: state %s" % current if current else
                      "operator: state not named: the core's status names none (it is changing state, or in an "
                      "error)")
                last = current
            if current in wanted:
                return current
            time.sleep(0.2)
        raise SystemExit("operator: the core did not reach %s" % " or ".join(wanted))

    def quit_core():
        """Quits the core and makes sure it took the quit: a core that is still settling a refused request
        refuses it for a while, and one left running would keep its lock. True once the core took it (and,
        with --core-pid, has ended)."""
        deadline = time.time() + args.timeout
        while not command("CommandQuit", common.CommandQuit(), counted=False):
            if time.time() > deadline:
                print("operator: the core refused to quit for %g s; it still runs%s" % (
                    args.timeout, "" if args.core_pid is None else " (process %d)" % args.core_pid))
                return False
            time.sleep(0.5)
        while args.core_pid is not None and process_alive(args.core_pid):
            if time.time() > deadline:
                print("operator: the core took the quit but did not end within %g s (process %d)" % (
                    args.timeout, args.core_pid))
                return False
            time.sleep(0.2)
        return True

    try:
        wait_for({"HWStandby"})
        if evaluating:
            code = evaluate(args, common, offline, command, ask, reported)
            if code == 0 and args.close:
                code = close(args, offline, command, ask, status, reported)
        else:
            code = measure(args, measurement, command, send, ask, wait_for, failures)
    except SystemExit:
        # Given up on the way (a state not reached): the core is still asked to quit.
        try:
            quit_core()
        except SystemExit:
            pass
        failures.tell()
        raise
    if not quit_core():
        code = code or 1
    failures.tell()
    return code or (1 if failures.said else 0)


def measure(args, measurement, command, send, ask, wait_for, failures):
    """Brings the hardware up, measures for the given seconds and stops; the caller quits the core."""
    if not command("CommandHWUp", measurement.CommandHWUp()):
        return 1
    wait_for({"HWUp"})

    start = measurement.CommandStartMeasurement()
    start.userInfo.name = "Operator"
    start.userInfo.note = "Simulated run"
    start.userInfo.kilometrage = 1
    start.userInfo.orientation = 1
    start.userInfo.startKm = 0.0
    start.measurementMode = measurement.continuous
    if not command("CommandStartMeasurement", start):
        return 1
    wait_for({"Measuring"})
    measuring_since = time.time()
    mark(args, measurement, command, send, ask, failures)
    if args.pause is None:
        sleep_until(measuring_since + args.seconds)
    else:
        sleep_until(measuring_since + args.seconds / 2)
        command("CommandPauseMeasurement", measurement.CommandPauseMeasurement(pause=True),
                "CommandPauseMeasurement (pause)")
        time.sleep(args.pause)
        command("CommandPauseMeasurement", measurement.CommandPauseMeasurement(pause=False),
                "CommandPauseMeasurement (resume)")
        time.sleep(args.seconds / 2)
    command("CommandStopMeasurement", measurement.CommandStopMeasurement())
    wait_for({"HWUp"})
    return 0


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.time()))


# The reason of a point measurement refused while the one asked for before is still taking its card samples or
# being stored: it is asked for again once that one is stored.
ASK_AGAIN = "ask again once its event is stored"


def mark(args, measurement, command, send, ask, failures):
    """Marks the running measurement: every Note in one command, then each point measurement in one of its own.
    The core takes one point measurement at a time and refuses the next until the event of the one before is
    stored, so each is asked for once the one before shows among the point-measurement events, as a GUI asks."""
    if args.note:
        insert = measurement.CommandInsertTrackEvents()
        insert.trackEventsXML.extend(track_event("Note", text) for text in args.note)
        command("CommandInsertTrackEvents", insert, "CommandInsertTrackEvents (Notes: %d)" % len(args.note))
    stored = stored_point_measurements(measurement, ask)
    waiting = None  # the text of the point measurement whose event is not stored yet
    for text in args.point:
        if waiting is not None:
            if not wait_until_stored(measurement, ask, stored, args.timeout):
                failures.add('the point measurement "%s" was not stored within %g s: "%s" and any after it were '
                             'not asked for' % (waiting, args.timeout, text))
                return
        insert = measurement.CommandInsertTrackEvents()
        insert.trackEventsXML.append(track_event("PointMeasurement", text))
        told = 'CommandInsertTrackEvents (point measurement "%s")' % text
        deadline = time.time() + args.timeout
        answer = send("CommandInsertTrackEvents", insert)
        # The event of the one before shows among the events a moment before the core takes the next.
        while not answer[0] and ASK_AGAIN in answer[1] and time.time() < deadline:
            time.sleep(0.2)
            answer = send("CommandInsertTrackEvents", insert)
        waiting = text if command("CommandInsertTrackEvents", insert, told, answer) else None
        stored += 1 if waiting is not None else 0


def stored_point_measurements(measurement, ask):
    """How many events the point-measurement domain holds: the newest one's index and one."""
    request = measurement.RequestBufferedSignalRanges()
    key = request.signalKeys.add()
    key.domain = "PointMeasurement"
    key.signalID = "pmEvents"
    key.isRawData = False
    ranges = ask("RequestBufferedSignalRanges", request, "ResponseBufferedSignalDataRanges",
                 measurement.ResponseBufferedSignalDataRanges())
    # A domain that holds no event names no range (its ends 2^64-1).
    if not ranges.signalDataRanges or ranges.signalDataRanges[0].stopIndex >= 2 ** 63:
        return 0
    return ranges.signalDataRanges[0].stopIndex + 1


def wait_until_stored(measurement, ask, count, timeout):
    """Waits until the point-measurement domain holds the count of events; False after the time."""
    deadline = time.time() + timeout
    while stored_point_measurements(measurement, ask) < count:
        if time.time() > deadline:
            return False
        time.sleep(0.2)
    return True


def track_event(symbol, text):
    """A track event as the GUI sends it: the symbol (Note, PointMeasurement) and the operator's text."""
    return ("<Event><Symbol>%s</Symbol><Origin>2</Origin><Description>%s</Description><Level>0</Level>"
            "<Visibility>1</Visibility><Using>0</Using></Event>" % (symbol, xml.sax.saxutils.escape(text)))


def evaluate(args, common, offline, command, ask, reported):
    """Opens the stored measurement on an evaluation core and prints the records of one signal; the
    caller quits the core."""
    if not args.open.strip():
        print("operator: --open names no measurement: it takes the measurement's folder name, a path from the "
              "data folder or an absolute path")
        return 2
    opening = offline.CommandOpenMeasurement()
    opening.measurementPath = args.open
    if not command("CommandOpenMeasurement", opening):
        return 1
    # The core loads the measurement after it accepted the command: its records are served once it is open.
    deadline = time.time() + args.timeout
    while True:
        state = ask("RequestOfflineState", offline.RequestOfflineState(), "ResponseOfflineState",
                    offline.ResponseOfflineState())
        # Why a folder opens as it does (an interrupted replacement of its files) is told here, once.
        reported(state.messages)
        if state.HasField("openedMeasurement") and not state.HasField("busyMessage"):
            break
        if time.time() > deadline:
            raise SystemExit("operator: the core did not open %s" % args.open)
        time.sleep(0.2)
    info = ask("RequestMeasurementInfo", common.RequestMeasurementInfo(), "ResponseMeasurementInfo",
               common.ResponseMeasurementInfo())
    found = [signal for signal in info.signalInfo
             if signal.signalKey.domain == "TVK" and signal.signalKey.signalID == args.signal]
    if not found:
        print("operator: the measurement holds no signal %s of the domain TVK" % args.signal)
        return 1
    records = found[0].numberOfSamples
    print("operator: %s holds %d records" % (args.signal, records))
    if records > 0:
        request = common.RequestSignalData()
        wanted = request.signalDataRanges.add()
        wanted.signalKey.CopyFrom(found[0].signalKey)
        wanted.startIndex = 0
        wanted.stopIndex = records - 1
        data = ask("RequestSignalData", request, "ResponseSignalData", common.ResponseSignalData())
        if data.HasField("failureReason"):
            print("operator: RequestSignalData refused %s" % data.failureReason.msgID)
        for piece in data.signalData:
            for offset, value in enumerate(piece.yValues):
                print(piece.index + offset, value)
    return 0


def close(args, offline, command, ask, status, reported):
    """Closes the opened measurement as a GUI does: an open that names no measurement. The core answers once it
    is back in the state the open came from; the caller quits the core."""
    closing = offline.CommandOpenMeasurement()
    closing.measurementPath = ""
    if not command("CommandOpenMeasurement", closing):
        return 1
    state = ask("RequestOfflineState", offline.RequestOfflineState(), "ResponseOfflineState",
                offline.ResponseOfflineState())
    reported(state.messages)
    if state.HasField("openedMeasurement"):
        print("operator: the close left %s open" % state.openedMeasurement)
        return 1
    print("operator: closed %s: no measurement is open, the core is in %s" % (args.open, status() or
                                                                              "no named state"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
