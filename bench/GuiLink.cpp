/*
 * Carries one request and its answer at a time over a socket, turning Poco exceptions into a false
 * result. Connect must succeed before Exchange is used.
 */
#include "GuiLink.h"

#include "messages/MessageFrame.h"
#include "support/FramedSocket.h"

#include <Poco/Exception.h>

#include <chrono>
#include <thread>

namespace {

// A core that takes longer than this to answer one request is taken as hung: the link reports it broken.
constexpr long kAnswerSeconds = 30;

}  // namespace

bool GuiLink::Connect(const Poco::Net::SocketAddress& server, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            m_socket.connect(server);
            // Without this timeout a receive from a silent core could block for good; with it Poco
            // throws after 30 seconds.
            m_socket.setReceiveTimeout(Poco::Timespan(kAnswerSeconds, 0));
            return true;
        } catch (const Poco::Exception&) {
            // A refused connection fails at once, so the pause keeps the retries from spinning on
            // a processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return false;
}

bool GuiLink::Exchange(std::uint16_t code, const google::protobuf::MessageLite& message, std::uint16_t& answerCode,
                       std::string& answer)
{
    try {
        framedsocket::SendAll(m_socket, CMessageFrame::Encode(code, message));
        return framedsocket::ReceiveFrame(m_socket, m_reader, answerCode, answer);
    } catch (const Poco::Exception&) {
        return false;
    }
}
