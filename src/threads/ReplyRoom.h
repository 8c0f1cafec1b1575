// The room a reply of signal values has left. A reply is one frame, and a frame must fit the connection's
// send buffer: a range of camera profiles over a few hundred metres of track, or several signals at once,
// would not. A reply that would grow beyond its room ends before the first step that does not fit, with
// every step before it whole, and says where it ended, so that the GUI asks on from there; the link stays.
// A list that a GUI reads whole (the event list of the custom data) is not cut: one that would outgrow its
// room is refused, saying how to ask for its values in ranges instead.
#pragma once

#include "messages/CommonApp.pb.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

class CReplyRoom {
public:
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    // Starts a reply that may carry that many bytes; outside a reply the room is unbounded.
    void Begin(std::size_t bytes);
    void End();

    // Takes the room that a SignalData of the signal needs besides its values (key, type, index, framing).
    void TakeForSignal(const std::string& domain, const std::string& signal);
    // Takes the room for one step's values; false when they do not fit. The first step that did not fit ends
    // the reply: every later step is refused too.
    bool TakeForStep(std::size_t bytes, const std::string& domain, const std::string& signal, int step);

    bool IsCut() const { return m_cut; }
    // Where a cut reply ended and where to ask on, for the GUI: the limit in bytes ({0}), the signal's domain
    // ({1}) and name ({2}) and the step it ended before ({3}), the last parameter.
    void DescribeCut(zav::protobuf::LocalizableMessage& reason) const;
    // The same with its placeholders filled in, for the log.
    std::string CutText() const;
    // Why a reply that is not cut is refused: the limit, and the signal whose values would not fit from that
    // index on, which a GUI asks for in ranges instead.
    std::string RefusalText() const;

    // The room bounded for the reply being built in its scope.
    class CReply {
    public:
        CReply(CReplyRoom& room, std::size_t bytes) : m_room(room) { m_room.Begin(bytes); }
        ~CReply() { m_room.End(); }
        CReply(const CReply&) = delete;
        CReply& operator=(const CReply&) = delete;

    private:
        CReplyRoom& m_room;
    };

private:
    std::size_t m_limit = kUnbounded;
    std::size_t m_left = kUnbounded;
    bool m_cut = false;
    std::string m_cutDomain;
    std::string m_cutSignal;
    int m_cutStep = -1;
};
