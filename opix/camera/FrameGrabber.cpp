/*
 * Holds the state that grabbers share, such as data format, callbacks and mode, and answers
 * queries from it. The connected and grabbing flags are only read here after construction; the
 * derived grabber sets them. The format object is owned here and replaced as a whole.
 */
#include "opix/FrameGrabber.h"

#include "ImageFormatView.h"

#include "opix/IFGCallbackSubscriber.h"

namespace opix {

namespace {
const int kConnectedRefusal = 6001;
const int kImageDepthBits = 8;
} // namespace

IFGCallbackSubscriber::~IFGCallbackSubscriber() = default;

FrameGrabber::FrameGrabber(const std::string& name)
    : m_name(name), m_dataFormat(new DataFormat()), m_linesPerFrame(512), m_callback(nullptr),
      m_statusCallback(nullptr), m_userData(nullptr), m_connected(false), m_grabbing(false), m_mode(FGPOLLING),
      m_releaseType(RELEASE_ON_NEXT)
{
}

FrameGrabber::~FrameGrabber() { delete m_dataFormat; }

// At most one of the two callbacks runs, the status form first; with neither set nothing is
// called.
void FrameGrabber::doCallback(OpixBuffer* buffer, FrameGrabberStatus* status)
{
    if (m_statusCallback != nullptr)
        m_statusCallback(buffer, this, m_userData, status);
    else if (m_callback != nullptr)
        m_callback(buffer, this, m_userData);
}

int FrameGrabber::dataSize() const { return m_dataFormat->dataSize(); }

DataFormat::ConfigurationType FrameGrabber::configType() const { return m_dataFormat->getConfigType(); }

const DataFormat* FrameGrabber::getDataFormat() const { return m_dataFormat; }

bool FrameGrabber::isConnected() const { return m_connected; }

bool FrameGrabber::isGrabbing() const { return m_grabbing; }

FrameGrabber::ModeType FrameGrabber::getMode() const { return m_mode; }

FrameGrabber::ReleaseType FrameGrabber::getReleaseType() const { return m_releaseType; }

int FrameGrabber::imageProperties(int& height, int& width, int& depth) const
{
    if (m_dataFormat->getConfigType() == DataFormat::IMAGE) {
        ImageFormatView view(m_dataFormat);
        height = static_cast<int>(view.height());
        width = static_cast<int>(view.width());
        depth = kImageDepthBits;
    } else {
        // Without an image format the lines per frame serve as height: by default 512 lines, each
        // as wide as one scan in bytes.
        height = m_linesPerFrame;
        width = dataSize();
    }
    return 0;
}

int FrameGrabber::setLinesPerFrame(int lines)
{
    if (m_connected)
        return kConnectedRefusal;
    m_linesPerFrame = lines;
    return 0;
}

int FrameGrabber::setDataFormat(const char* xml)
{
    // The old object is gone even if init then fails, so a pointer got earlier from getDataFormat
    // must not be used after this call.
    delete m_dataFormat;
    m_dataFormat = new DataFormat();
    return m_dataFormat->init(xml);
}

} // namespace opix
