/*
 * Stores the settings a user prepares before connecting; checking them is left to the grabber,
 * which reads them in connect. The two callback forms exclude each other, so at most one is set at
 * a time.
 */
#include "opix/FrameGrabberParameters.h"

namespace opix {

FrameGrabberParameters::FrameGrabberParameters(int noScans)
    : m_noScans(noScans), m_callback(nullptr), m_statusCallback(nullptr), m_userData(nullptr),
      m_mode(FrameGrabber::FGPOLLING), m_release(FrameGrabber::RELEASE_ON_NEXT), m_bufferSize(10)
{
}

FrameGrabberParameters::~FrameGrabberParameters() = default;

void FrameGrabberParameters::setUserData(void* userData) { m_userData = userData; }
void* FrameGrabberParameters::getUserData() const { return m_userData; }
void FrameGrabberParameters::setMode(FrameGrabber::ModeType mode) { m_mode = mode; }
FrameGrabber::ModeType FrameGrabberParameters::getMode() const { return m_mode; }
void FrameGrabberParameters::setRelease(FrameGrabber::ReleaseType release) { m_release = release; }
FrameGrabber::ReleaseType FrameGrabberParameters::getRelease() const { return m_release; }

void FrameGrabberParameters::setCallback(FrameGrabberCallback callback)
{
    // Setting one form drops the other, so the last call wins; passing a null pointer of either
    // type leaves no callback at all.
    m_callback = callback;
    m_statusCallback = nullptr;
}

void FrameGrabberParameters::setCallback(FrameGrabberStatusCallback callback)
{
    m_statusCallback = callback;
    m_callback = nullptr;
}

int FrameGrabberParameters::getCallback(FrameGrabberCallback* callback) const
{
    // The result alone tells whether this form is set, so the output pointer is optional. When the
    // other form is set, the caller gets null and kNoCallback.
    if (callback != nullptr)
        *callback = m_callback;
    return m_callback != nullptr ? 0 : kNoCallback;
}

int FrameGrabberParameters::getCallback(FrameGrabberStatusCallback* callback) const
{
    if (callback != nullptr)
        *callback = m_statusCallback;
    return m_statusCallback != nullptr ? 0 : kNoCallback;
}

void FrameGrabberParameters::setBufferSize(int megabytes) { m_bufferSize = megabytes; }
int FrameGrabberParameters::getBufferSize() const { return m_bufferSize; }
void FrameGrabberParameters::setNoScans(int noScans) { m_noScans = noScans; }
int FrameGrabberParameters::getNoScans() const { return m_noScans; }
// Null is stored as empty text, which FGEthernet::connect refuses with kDataFormatError.
void FrameGrabberParameters::setDataFormatInternal(const char* xml) { m_dataFormat = xml == nullptr ? "" : xml; }
void FrameGrabberParameters::getDataFormatInternal(StringH& xml) const { xml.init(m_dataFormat); }

} // namespace opix
