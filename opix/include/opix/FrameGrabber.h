// What every frame grabber of the library has in common: the virtual interface through which the user
// connects it, starts and stops grabbing and fetches full buffers, its data format and its callbacks.
// Buffers stay the grabber's: the user borrows them until the next fetch or an explicit release.
#pragma once

#include "DataFormat.h"
#include "Export.h"
#include "IFGCallbackSubscriber.h"
#include "StringH.h"

#include <cstdint>
#include <string>

namespace opix {

class FrameGrabber;
class FrameGrabberParameters;
class FrameGrabberStatus;
class OpixBuffer;

typedef void (*FrameGrabberCallback)(OpixBuffer* buffer, FrameGrabber* grabber, void* userData);
typedef void (*FrameGrabberStatusCallback)(OpixBuffer* buffer, FrameGrabber* grabber, void* userData,
                                           FrameGrabberStatus* status);

class OPIX_EXPORT FrameGrabber : public IFGCallbackSubscriber {
public:
    // 0: the user fetches buffers (polling); FGCALLBACK: the grabber calls back from a thread of its own.
    enum ModeType : int32_t { FGPOLLING = 0, FGCALLBACK = 1 };
    // 0: a lent buffer returns with the next fetch; 1: the user returns buffers with releaseOpixBuffer.
    enum ReleaseType : int32_t { RELEASE_ON_NEXT = 0, RELEASE_EXPLICIT = 1 };

    ~FrameGrabber() override;

    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // Calls the status callback when set, else the simple one, else nothing.
    void doCallback(OpixBuffer* buffer, FrameGrabberStatus* status) override;

    virtual int connect() = 0;
    virtual int disconnect() = 0;
    virtual int startGrab() = 0;
    virtual int stopGrab() = 0;
    virtual int buffersInUse() = 0;
    virtual int availableBuffers() = 0;
    virtual FrameGrabberParameters* getParameters() = 0;
    virtual int getNextOpixBuffer(OpixBuffer** buffer, FrameGrabberStatus** status, int timeoutMs) = 0;
    virtual int getNextOpixBuffer(OpixBuffer** buffer, int timeoutMs) = 0;
    virtual int releaseOpixBuffer() = 0;
    virtual void getStatusInternal(StringH& status) = 0;

    std::string getStatus()
    {
        StringH handle;
        getStatusInternal(handle);
        return std::string(handle.c_str(), handle.length());
    }

    int dataSize() const;
    DataFormat::ConfigurationType configType() const;
    const DataFormat* getDataFormat() const;
    bool isConnected() const;
    bool isGrabbing() const;
    ModeType getMode() const;
    ReleaseType getReleaseType() const;
    // Image formats: height of component 0, width of its image traits, depth 8 (throws ImageFormatError when
    // the format is not readable as an image); otherwise lines per frame and the scan size, depth untouched.
    int imageProperties(int& height, int& width, int& depth) const;
    // 6001 while connected.
    int setLinesPerFrame(int lines);

protected:
    explicit FrameGrabber(const std::string& name);

    // Replaces the data format from the text; the new format stays even when reading it fails.
    OPIX_LOCAL int setDataFormat(const char* xml);

    std::string m_name;
    DataFormat* m_dataFormat;
    int32_t m_linesPerFrame;
    FrameGrabberCallback m_callback;
    FrameGrabberStatusCallback m_statusCallback;
    void* m_userData;
    bool m_connected;
    bool m_grabbing;
    ModeType m_mode;
    ReleaseType m_releaseType;
};

} // namespace opix
