#!/usr/bin/python3
"""A minimal operator for the measurement core: it plays the GUI's part over the core's TCP link.

It brings the hardware up, runs one measurement for the given seconds, stops it and quits the core,
printing every state the core reports and every notification it queues. The messages are the core's own
schemas, compiled for Python with protoc at start-up into a temporary folder.

Usage: gui_operator.py [--port 12345] [--seconds 5] [--timeout 60]
"""

import argparse
import glob
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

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
    "CommandStopMeasurement": 1016,
}


def compile_schemas():
    out = tempfile.mkdtemp(prefix="tvk-operator-")
    protos = sorted(glob.glob(os.path.join(MESSAGES, "*.proto")))
    subprocess.run(["protoc", "-I", MESSAGES, "--python_out", out] + protos, check=True)
    sys.path.insert(0, out)
    import CommonApp_pb2
    import MeasurementApp_pb2
    return CommonApp_pb2, MeasurementApp_pb2


class CoreLink:
    def __init__(self, port, timeout):
        deadline = time.time() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                return
            except OSError:
                if time.time() > deadline:
                    raise SystemExit("operator: the core does not listen on 127.0.0.1:%d" % port)
                time.sleep(0.2)

    def _read_exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise SystemExit("operator: the core closed the connection")
            data += chunk
        return data

    def exchange(self, name, message):
        payload = message.SerializeToString()
        self.sock.sendall(HEADER.pack(len(payload), CODES[name]) + payload)
        length, code = HEADER.unpack(self._read_exactly(HEADER.size))
        return code, self._read_exactly(length)


def state_of(status):
    for field, _ in status.ListFields():
        if field.name.startswith("coreState"):
            return field.name[len("coreState"):]
    return "Unknown"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=12345)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()

    common, measurement = compile_schemas()
    link = CoreLink(args.port, args.timeout)

    def status():
        code, payload = link.exchange("RequestStatus", measurement.RequestStatus())
        if code != CODES["ResponseStatus"]:
            raise SystemExit("operator: unexpected answer %d to RequestStatus" % code)
        reply = measurement.ResponseStatus()
        reply.ParseFromString(payload)
        for note in reply.messages:
            detail = note.maybeTechnicalDetails.msgID if note.HasField("maybeTechnicalDetails") else ""
            print("operator: core says: %s %s" % (note.localizableMessage.msgID, detail))
        return state_of(reply)

    def command(name, message):
        code, payload = link.exchange(name, message)
        if code == CODES["SuccessResponse"]:
            answer = common.SuccessResponse()
            answer.ParseFromString(payload)
            verdict = "accepted" if answer.wasActionSuccessful else "refused"
            reason = answer.failureReason.msgID if answer.HasField("failureReason") else ""
            print("operator: %s %s %s" % (name, verdict, reason))
            return answer.wasActionSuccessful
        print("operator: %s answered with code %d" % (name, code))
        return False

    def wait_for(wanted):
        deadline = time.time() + args.timeout
        last = None
        while time.time() < deadline:
            current = status()
            if current != last:
                print("operator: state %s" % current)
                last = current
            if current in wanted:
                return current
            time.sleep(0.2)
        raise SystemExit("operator: the core did not reach %s" % " or ".join(wanted))

    wait_for({"HWStandby"})
    command("CommandHWUp", measurement.CommandHWUp())
    wait_for({"HWUp"})

    start = measurement.CommandStartMeasurement()
    start.userInfo.name = "Operator"
    start.userInfo.note = "Simulated run"
    start.userInfo.kilometrage = 1
    start.userInfo.orientation = 1
    start.userInfo.startKm = 0.0
    start.measurementMode = measurement.continuous
    command("CommandStartMeasurement", start)
    wait_for({"Measuring"})
    time.sleep(args.seconds)
    command("CommandStopMeasurement", measurement.CommandStopMeasurement())
    wait_for({"HWUp"})
    command("CommandQuit", common.CommandQuit())
    return 0


if __name__ == "__main__":
    sys.exit(main())
