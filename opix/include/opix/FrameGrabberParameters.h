// The settings of a frame grabber, changed by the user before connect. No setter checks its value: the
// grabber checks them when it connects. Obtained only through FrameGrabber::getParameters.
#pragma once

#include "Export.h"
#include "FrameGrabber.h"
#include "StringH.h"

#include <cstdint>
#include <string>

namespace opix {

class OPIX_EXPORT FrameGrabberParameters {
public:
    // 6005 from getCallback: no callback of the asked kind is set.
    static constexpr int kNoCallback = 6005;

    virtual void setUserData(void* userData);
    void* getUserData() const;

    void setMode(FrameGrabber::ModeType mode);
    FrameGrabber::ModeType getMode() const;
    void setRelease(FrameGrabber::ReleaseType release);
    FrameGrabber::ReleaseType getRelease() const;

    // Each form clears the other callback.
    void setCallback(FrameGrabberCallback callback);
    void setCallback(FrameGrabberStatusCallback callback);
    // Writes the callback into *callback when the pointer is given; 0 when set, else 6005.
    int getCallback(FrameGrabberCallback* callback) const;
    int getCallback(FrameGrabberStatusCallback* callback) const;

    // Memory for all buffers together, in MB.
    void setBufferSize(int megabytes);
    int getBufferSize() const;
    void setNoScans(int noScans);
    int getNoScans() const;

    void setDataFormatInternal(const char* xml);
    void getDataFormatInternal(StringH& xml) const;
    void setDataFormat(const std::string& xml) { setDataFormatInternal(xml.c_str()); }
    std::string getDataFormat() const
    {
        StringH handle;
        getDataFormatInternal(handle);
        return std::string(handle.c_str(), handle.length());
    }

    FrameGrabberParameters(const FrameGrabberParameters&) = delete;
    FrameGrabberParameters& operator=(const FrameGrabberParameters&) = delete;

protected:
    explicit FrameGrabberParameters(int noScans);
    virtual ~FrameGrabberParameters();

    int32_t m_noScans;
    std::string m_dataFormat;
    FrameGrabberCallback m_callback;
    FrameGrabberStatusCallback m_statusCallback;
    void* m_userData;
    FrameGrabber::ModeType m_mode;
    FrameGrabber::ReleaseType m_release;
    int32_t m_bufferSize;
};

} // namespace opix
