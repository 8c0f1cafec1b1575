/*
 * Counts down the bytes a reply may still take: Begin sets the limit, TakeForSignal and
 * TakeForStep draw on it, and the first step that does not fit is recorded as the cut. The three
 * text methods build their message from that record and the limit. While the limit is kUnbounded,
 * both Take methods return before they touch any state.
 */
#include "ReplyRoom.h"

#include <Poco/String.h>

namespace {

// Key, type and index of a SignalData and its own tag and length, beside the names: a generous bound.
constexpr std::size_t kSignalDataFrameBytes = 64;

const char* const kCutText =
    "The reply holds what one reply of {0} bytes can carry: {1}:{2} ends before step {3}, and the ranges "
    "after it are not answered; ask on from step {3}";

const char* const kRefusalText =
    "the reply would not fit the {0} bytes one reply carries: {1}:{2} would not fit from index {3} on, and a list "
    "is not cut; ask for {1}:{2} by ranges (RequestSignalData)";

std::string Filled(const char* pattern, std::size_t limit, const std::string& domain, const std::string& signal,
                   int step)
{
    std::string text = pattern;
    Poco::replaceInPlace(text, std::string("{0}"), std::to_string(limit));
    Poco::replaceInPlace(text, std::string("{1}"), domain);
    Poco::replaceInPlace(text, std::string("{2}"), signal);
    Poco::replaceInPlace(text, std::string("{3}"), std::to_string(step));
    return text;
}

}  // namespace

void CReplyRoom::Begin(std::size_t bytes)
{
    m_limit = bytes;
    m_left = bytes;
    m_cut = false;
    m_cutDomain.clear();
    m_cutSignal.clear();
    m_cutStep = -1;
}

// Forgets the cut too, so its texts must be read before this.
void CReplyRoom::End() { Begin(kUnbounded); }

void CReplyRoom::TakeForSignal(const std::string& domain, const std::string& signal)
{
    if (m_limit == kUnbounded)
        return;
    const std::size_t bytes = kSignalDataFrameBytes + domain.size() + signal.size();
    // Stops at 0, since the unsigned difference would wrap to a huge room: names of 5 and 7 bytes
    // need 76, which empties a room of 50.
    m_left = bytes < m_left ? m_left - bytes : 0;
}

bool CReplyRoom::TakeForStep(std::size_t bytes, const std::string& domain, const std::string& signal, int step)
{
    if (m_limit == kUnbounded)
        return true;
    // After a cut even a smaller step is refused, so the reply has no gap: with 100 bytes left,
    // steps of 60, 60 and 30 give taken, cut, refused, though 40 are left.
    if (!m_cut && bytes <= m_left) {
        m_left -= bytes;
        return true;
    }
    if (!m_cut) {
        m_cut = true;
        m_cutDomain = domain;
        m_cutSignal = signal;
        m_cutStep = step;
    }
    return false;
}

void CReplyRoom::DescribeCut(zav::protobuf::LocalizableMessage& reason) const
{
    reason.Clear();
    reason.set_formatsyntax(zav::protobuf::LocalizableMessage::messageFormat);
    reason.set_msgid(kCutText);
    // Parameters go by position: their order must match {0} to {3} in kCutText.
    reason.add_parameters()->set_intparameter(static_cast<int64_t>(m_limit));
    reason.add_parameters()->set_stringparameter(m_cutDomain);
    reason.add_parameters()->set_stringparameter(m_cutSignal);
    reason.add_parameters()->set_intparameter(m_cutStep);
}

std::string CReplyRoom::CutText() const
{
    return Filled(kCutText, m_limit, m_cutDomain, m_cutSignal, m_cutStep);
}

std::string CReplyRoom::RefusalText() const
{
    return Filled(kRefusalText, m_limit, m_cutDomain, m_cutSignal, m_cutStep);
}
