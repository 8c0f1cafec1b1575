#!/usr/bin/python3
"""Checks the GUI link's encoding with the Python protobuf runtime, an implementation the core does not use.

Reads frames that the C++ side wrote, parses each into the message its code names, writes them back as
serialised by Python, and writes its own build of the sample messages for the C++ side to parse.

usage: interop.py MODULE_DIR WORK_DIR
  WORK_DIR/filled.frames   in:  every message of the link with every field filled (C++)
  WORK_DIR/samples.frames  in:  the sample messages (C++)
  WORK_DIR/filled.echo     out: the filled messages as Python serialises them
  WORK_DIR/samples.python  out: the sample messages as Python builds them
"""
import struct
import sys

sys.path.insert(0, sys.argv[1])
WORK = sys.argv[2]

import CalibrationApp_pb2 as calibration  # noqa: E402
import CommonApp_pb2 as common  # noqa: E402
import MeasurementApp_pb2 as measurement  # noqa: E402
import MessageCodes_pb2 as codes  # noqa: E402
import OfflineApp_pb2 as offline  # noqa: E402

MODULES = (common, measurement, calibration, offline)
DESCRIPTOR_BYTES = {common: 3649, measurement: 3136, calibration: 1743, offline: 548, codes: 1310}


def message_class(code):
    name = codes.MessageCodes.Name(code)[len("mc_"):]
    for module in MODULES:
        if name in module.DESCRIPTOR.message_types_by_name:
            return getattr(module, name)
    raise AssertionError("no message for code %d" % code)


def read_frames(path):
    with open(path, "rb") as stream:
        data = stream.read()
    frames = []
    offset = 0
    while offset < len(data):
        length, code = struct.unpack(">IH", data[offset:offset + 6])
        payload = data[offset + 6:offset + 6 + length]
        assert len(payload) == length, "frame of code %d cut short" % code
        frames.append((code, payload))
        offset += 6 + length
    return frames


def write_frames(path, frames):
    with open(path, "wb") as stream:
        for code, message in frames:
            payload = message.SerializeToString()
            stream.write(struct.pack(">IH", len(payload), code) + payload)


def text(message, msg_id):
    message.formatSyntax = common.LocalizableMessage.messageFormat
    message.msgID = msg_id


def build_samples():
    start = measurement.CommandStartMeasurement()
    info = start.userInfo
    info.name = "Praha - Brno"
    info.note = "Kolej \u010d. 2"
    info.kilometrage = -1
    info.orientation = 1
    info.startKm = 12345.25
    info.customData.add(key="SingleLine", value="1abc")
    info.customData.add(key="Line name", value="Tram 22")
    start.measurementMode = measurement.autoCalibration
    start.trackEvents.extend(["<Event/>", "", "<Event id='3'/>"])

    signals = common.ResponseSignalData()
    data = signals.signalData.add()
    data.signalKey.domain = "TVK"
    data.signalKey.signalID = "PowerRailGaugeRight"
    data.signalKey.isRawData = False
    data.signalDataType = common.yValues
    data.index = 5
    data.yValues.extend([1.5, 2.5])
    plot = signals.signalData.add()
    plot.signalKey.domain = "PointMeasurement"
    plot.signalKey.signalID = "pmProfileRight"
    plot.signalKey.isRawData = True
    plot.signalDataType = common.xyPlots
    plot.index = 2 ** 64 - 1
    plot.xyPlots.add().xyValues.add(x=-0.125, y=1e-3)
    plot.binaryData.add(contents=b"\x00\x01\xff")

    status = measurement.ResponseStatus()
    status.coreStateMeasuring.timestamp = 1464621408000
    status.coreStateMeasuring.measurementMode = measurement.continuous
    status.coreStateMeasuring.measurementState = measurement.measurementPaused
    notification = status.messages.add(timestamp=5000, severity=common.MessageFromCore.error)
    text(notification.localizableMessage, "Saver - init - incorrect inicialization!")
    text(notification.maybeTechnicalDetails, "")
    status.isLocalControlEnabled = True

    state = calibration.ResponseCalibrationStatus()
    running = state.coreStateRunning
    running.timestamp = 1464621000000
    running.segmentName = "TVK"
    listed = running.calibrationListDescription
    listed.name = "Default"
    listed.date = "160530151648"
    listed.note = ""
    listed.brxChannelDescriptions.add(symbol="pPlinthSideRight", shortcut="pPlinthSideRight",
                                      name="pPlinthSideRight", device="BRX01", source="ad",
                                      channelNumber=3, zero=True)
    running.channels.add(symbol="pPlinthSideRight", channelValue=-32768, calibratedValue=0.1,
                         k=0.00125, q=-17.5)

    failed = common.MessageProcessingFailed()
    text(failed.message, "Invalid in message {0} ! -> Ident")

    busy = offline.ResponseOfflineState()
    text(busy.busyMessage, "Progess :{0} %")
    busy.busyMessage.parameters.add(doubleParameter=42.5)
    busy.openedMeasurement = "/data/measurement/TVK_160530151648"

    return [(codes.mc_CommandStartMeasurement, start), (codes.mc_ResponseSignalData, signals),
            (codes.mc_ResponseStatus, status), (codes.mc_ResponseCalibrationStatus, state),
            (codes.mc_MessageProcessingFailed, failed), (codes.mc_ResponseOfflineState, busy)]


def main():
    for module, size in DESCRIPTOR_BYTES.items():
        assert len(module.DESCRIPTOR.serialized_pb) == size, \
            "%s: descriptor of %d bytes" % (module.DESCRIPTOR.name, len(module.DESCRIPTOR.serialized_pb))

    filled = read_frames(WORK + "/filled.frames")
    assert sorted(code for code, _ in filled) == sorted(codes.MessageCodes.values()), "not every code was sent"
    echo = []
    for code, payload in filled:
        message = message_class(code)()
        message.ParseFromString(payload)  # raises on a missing required field
        assert message.IsInitialized(), message.DESCRIPTOR.name
        echo.append((code, message))
    write_frames(WORK + "/filled.echo", echo)

    expected = build_samples()
    received = read_frames(WORK + "/samples.frames")
    assert [code for code, _ in received] == [code for code, _ in expected], "sample codes differ"
    for (code, payload), (_, built) in zip(received, expected):
        parsed = message_class(code)()
        parsed.ParseFromString(payload)
        assert parsed == built, "%s differs:\n%s\n--- expected ---\n%s" % (code, parsed, built)
    write_frames(WORK + "/samples.python", expected)
    return 0


if __name__ == "__main__":
    sys.exit(main())
