/*
 * Controls one Ethernet laser profile camera through the opix library, using a camera object for
 * commands and a frame grabber for the scan data. Set-up runs in a fixed order: create both
 * objects, connect the camera, load and activate a configuration, then set up the grabber from
 * what the camera reports. After StartGrab, the fetch calls borrow a buffer from the grabber, keep
 * it in currentBuffer and copy its contents into memory blocks owned by the caller. Most failures
 * arrive as exceptions with the opix status in the text, while a fetch without data hands the
 * status back as its result. The last functions write such blocks to files.
 */
#include "devices/VarnexWrap.h"

#include "devices/VarnexExceptions.h"

#include "datafiles/FileDescriptorStream.h"

#include <opix/Component.h>
#include <opix/EthernetCamera.h>
#include <opix/FGEthernetParameters.h>
#include <opix/OpixApi.h>
#include <opix/OpixBuffer.h>
#include <opix/SubComponent.h>

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <cstring>

namespace VarnexWrap {

namespace {

const char kLoggerName[] = "VarnexLogger";
const char kGrabberType[] = "FGEthernet";
// The component and sub-component names are lookup keys into the data format a buffer carries, so
// they must match its spelling exactly. A name the format lacks shows up as a negative offset or a
// null pointer, and the fetches test for both.
const char kProfileComponent[] = "Lx3D 1";
const char kRangeSubComponent[] = "Range";
const char kMarkSubComponent[] = "Mark";
const char kImageComponent[] = "Image";
const char kImageSubComponent[] = "Image";

// Statuses the wrapper itself hands back or writes into its messages.
const int32_t kStatusNoComponent = 15;
const int32_t kStatusFileError = 6;
// Shares its value with the no-component and not-connected statuses, so a caller who sees 15
// cannot tell the cases apart by number; the message text or the method called has to do that.
const int32_t kStatusBadConfiguration = 15;
const int32_t kStatusNotConnected = 15;

// Start value for the variables getCameraState writes to, so they are never read uninitialized
// when that call fails.
const opix::CameraState kUnknownCameraState = static_cast<opix::CameraState>(-1);

std::string Status(int32_t status)
{
    return Poco::NumberFormatter::format(status);
}

// Names the states that rule a camera out; any other state counts as usable, so a connected camera
// that is not running passes too.
bool StateIsUsable(opix::CameraState state)
{
    return state != opix::CameraState::NotInitialized && state != opix::CameraState::Error &&
           state != opix::CameraState::UnknownState;
}

// Appends at data + bytesUsed and moves bytesUsed on, so the block stays packed without gaps. The
// room is checked before the copy: with a capacity of 1572864 and 1572862 bytes used, a 4-byte
// word is refused and the block stays as it was. The operation name serves the message only.
void AppendWord(ProfileBlock& block, const void* word, int32_t bytes, const char* operation)
{
    if (block.bytesUsed + bytes > block.capacity)
        throw VARNEXInvalidArgumentException(Poco::format("VARNEX profiles buffer is to small (%s)", std::string(operation)));
    std::memcpy(block.data + block.bytesUsed, word, static_cast<size_t>(bytes));
    block.bytesUsed += bytes;
}

}  // namespace

// The logger belongs to Poco's registry, so the destructor leaves it alone.
VarnexWrap::VarnexWrap() : logger(&Poco::Logger::get(kLoggerName)) {}

// Shuts down in dependency order: the camera stops sending, then the grabber stops receiving, then
// the library closes. It also cleans up after a set-up that threw halfway, because each object is
// tested for null by itself.
VarnexWrap::~VarnexWrap()
{
    if (camera != nullptr) {
        opix::CameraState state = kUnknownCameraState;
        camera->getCameraState(state);
        if (state == opix::CameraState::Running)
            camera->stop();
        camera->disconnect();
        // ethernetCamera points to this same object under its derived type, so one delete serves
        // both pointers and the second is just cleared.
        delete camera;
        camera = nullptr;
        ethernetCamera = nullptr;
    }
    if (frameGrabber != nullptr) {
        frameGrabber->stopGrab();
        frameGrabber->disconnect();
        // The parameter block is the grabber's and goes with it.
        delete frameGrabber;
        frameGrabber = nullptr;
        grabberParameters = nullptr;
    }
    // Must come last, since the camera and grabber deleted above are objects of this library.
    opix::closeApi();
}

// The result passes into the wrapper's ownership once InitializeCam stores it; the destructor
// deletes it.
opix::Camera* VarnexWrap::CreateCamera(const std::string& type, const std::string& name)
{
    return opix::createCameraInternal(type.c_str(), name.c_str());
}

opix::FrameGrabber* VarnexWrap::CreateFrameGrabber(const std::string& type, const std::string& name)
{
    return opix::createFrameGrabberInternal(type.c_str(), name.c_str());
}

// Set-up ------------------------------------------------------------------------------------------------------

int32_t VarnexWrap::Initialize(std::string cameraIp, int32_t protocolTimeoutMs, std::string parameterFile,
                               std::string configuration)
{
    // Creation has to come first, because the later steps work on the pointers it sets.
    int32_t status = InitializeCam(cameraIp, protocolTimeoutMs);
    if (status != 0)
        return status;
    status = ConnectCam();
    if (status != 0)
        return status;
    // Failures of these two arrive as exceptions.
    if (!parameterFile.empty())
        LoadConfiguratuion(parameterFile);
    // Not optional, unlike the parameter file: an empty name throws. It runs after the file is
    // loaded, so a configuration defined there can be chosen, and before the grabber set-up, which
    // asks for the data format of the active configuration.
    SetActiveConfiguration(configuration);
    return InitializeFrameGrabber();
}

// Creates and parameterizes both objects but opens no connection yet; ConnectCam does that. When a
// step throws, what was created so far stays in the members and is freed by the destructor.
int32_t VarnexWrap::InitializeCam(std::string address, int32_t protocolTimeoutMs)
{
    cameraIp = address;
    if (cameraIp.empty())
        throw VARNEXInvalidArgumentException("VARNEX no cameraIP sepcified! (InitializeCam)");
    camera = CreateCamera(opix::EthernetCamera::cameraType, cameraIp + "_Camera");
    if (camera == nullptr)
        throw VARNEXInvalidArgumentException("VARNEX no camera on specified IP found! (InitializeCam)");
    if (camera->getCameraType() != opix::EthernetCamera::cameraType)
        throw VARNEXException("VARNEX unknown camera type. (InitializeCam)");
    // A second view of the same object, needed for the calls that exist for Ethernet cameras only.
    // It carries no ownership.
    ethernetCamera = dynamic_cast<opix::EthernetCamera*>(camera);
    if (ethernetCamera == nullptr)
        throw VARNEXException("VARNEX no valid camery type. (InitializeCam)");
    frameGrabber = CreateFrameGrabber(kGrabberType, cameraIp + "_FrameGrabber");
    if (frameGrabber == nullptr)
        throw VARNEXException("VARNEX unsuported fremegrabber. (InitializeCam)");
    // The block stays the grabber's property and must not be deleted here; the pointer is valid as
    // long as the grabber lives.
    grabberParameters = dynamic_cast<opix::FGEthernetParameters*>(frameGrabber->getParameters());
    if (grabberParameters == nullptr)
        throw VARNEXException("VARNEX unknown fremegrabber parameters. (InitializeCam)");
    // The port is taken from the grabber and handed to the camera below, so that both sides use
    // the same one.
    const int grabberPort = grabberParameters->getFrameGrabberPort();
    ethernetCamera->setProtocolTimeout(protocolTimeoutMs);
    // No redundancy port, fast mode off.
    const int32_t status = ethernetCamera->setComParameters(cameraIp.c_str(), grabberPort, -1, 0);
    if (status != 0)
        throw VARNEXLogicException(
            "VARNEX initialization of the camera failed. See opix status in exception code. (InitializeCam, Error=" +
            Status(status) + ")");
    return 0;
}

int32_t VarnexWrap::ConnectCam()
{
    // Before InitializeCam this gives a status back instead of throwing; a refused connection does
    // throw.
    if (ethernetCamera == nullptr)
        return kStatusNotConnected;
    const int32_t status = camera->connect();
    if (status != 0)
        throw VARNEXLogicException(
            "VARNEX connect of the camera failed. See opix status in exception code. (ConnectCam, Error=" +
            Status(status) + ")");
    return 0;
}

// Needs a connected camera, because data port and format are asked from it and passed on to the
// grabber. Unlike the other set-up steps, its result is 1 for a connected grabber and 0 for one
// that is not, and Initialize returns that value unchanged.
int32_t VarnexWrap::InitializeFrameGrabber()
{
    if (cameraIp.empty())
        throw VARNEXLogicException("VARNEX no cameraIP sepcified! (InitializeFrameGrabber)");
    if (ethernetCamera == nullptr || frameGrabber == nullptr || grabberParameters == nullptr)
        throw VARNEXLogicException("VARNEX camera or frame grabber not created. (InitializeFrameGrabber)");
    uint32_t dataPort = 0;
    int32_t status = ethernetCamera->getDataPort(dataPort);
    if (status != 0)
        throw VARNEXLogicException(
            "VARNEX camera dataport error! See opix status in exception code. (InitializeFrameGrabber, Error=" +
            Status(status) + ")");
    grabberParameters->setCameraIPInternal(cameraIp.c_str());
    grabberParameters->setCameraPort(static_cast<int>(dataPort));
    std::string format;
    // An empty configuration name stands for the active configuration.
    status = camera->getDataFormat(std::string(), format);
    if (status != 0)
        throw VARNEXException("VARNEX getDataFormat failed! (InitializeFrameGrabber, Error=" + Status(status) + ")");
    // Buffer size, scan count, mode and format are all in place before the grabber connects
    // further down; keep new parameters above that call too.
    grabberParameters->setBufferSize(grabberBufferSize);
    grabberParameters->setNoScans(scansPerBuffer);
    status = ethernetCamera->configureCameraBuffer(cameraBufferSize);
    if (status != 0)
        throw VARNEXException("VARNEX configuring the camera buffer. (InitializeFrameGrabber, Error=" + Status(status) +
                              ")");
    // In polling mode buffers are collected by calling getNextOpixBuffer, which is how both fetch
    // methods work.
    grabberParameters->setMode(opix::FrameGrabber::FGPOLLING);
    // A lent buffer stays valid until the next one is requested. The copy methods rely on this
    // when they read currentBuffer after the fetch call has returned.
    grabberParameters->setRelease(opix::FrameGrabber::RELEASE_ON_NEXT);
    grabberParameters->setUserData(nullptr);
    grabberParameters->setDataFormatInternal(format.c_str());
    status = frameGrabber->connect();
    if (status != 0)
        throw VARNEXException("VARNEX connection to frame grabber failed. (InitializeFrameGrabber, Error=" +
                              Status(status) + ")");
    return frameGrabber->isConnected() ? 1 : 0;
}

// State -------------------------------------------------------------------------------------------------------

bool VarnexWrap::IsConnected()
{
    if (camera == nullptr)
        return false;
    opix::CameraState state = kUnknownCameraState;
    camera->getCameraState(state);
    // A usable camera alone is not enough when a grabber exists. StopGrab disconnects the grabber,
    // so the answer is false between StopGrab and the next StartGrab even though the camera is
    // still connected.
    if (!StateIsUsable(state))
        return false;
    if (frameGrabber == nullptr)
        return true;
    return frameGrabber->isConnected();
}

void VarnexWrap::Close()
{
    // Ends the connections but keeps the objects, so the pointers stay valid and the destructor
    // can later go through the same steps and delete them.
    if (camera != nullptr) {
        opix::CameraState state = kUnknownCameraState;
        camera->getCameraState(state);
        if (state == opix::CameraState::Running)
            camera->stop();
        camera->disconnect();
    }
    if (frameGrabber != nullptr) {
        frameGrabber->stopGrab();
        frameGrabber->disconnect();
    }
}

int32_t VarnexWrap::ResetCam()
{
    if (camera == nullptr)
        throw VARNEXException("VARNEX camera reset falied. (ResetCam, Error=" + Status(kStatusNotConnected) + ")");
    const int32_t status = camera->reset();
    if (status != 0)
        throw VARNEXException("VARNEX camera reset falied. (ResetCam, Error=" + Status(status) + ")");
    return 0;
}

// Starts the grabber before the camera, so the receiving side is ready when the first scan is
// sent.
int32_t VarnexWrap::StartGrab()
{
    if (camera == nullptr || frameGrabber == nullptr)
        throw VARNEXLogicException("VARNEX frame grabber is not properly initialized. (StartGrab)");
    // The grabber is reconnected here because StopGrab disconnects it; on the first start after
    // set-up it is normally still connected and connect is skipped.
    if (!frameGrabber->isConnected() && frameGrabber->connect() != 0)
        throw VARNEXLogicException("VARNEX frame grabber is not properly initialized. (StartGrab)");
    int32_t status = frameGrabber->startGrab();
    // A zero status is not taken as proof; the grabber must also report that it is grabbing.
    if (status != 0 || !frameGrabber->isGrabbing())
        throw VARNEXException("VARNEX starting frame grabber failed. (StartGrab, Error=" + Status(status) + ")");
    status = camera->start();
    if (status != 0)
        throw VARNEXException("VARNEX starting camera failed. (StartGrab, Error=" + Status(status) + ")");
    opix::CameraState state = kUnknownCameraState;
    status = camera->getCameraState(state);
    // The reported state decides, not the status of the query. The value returned at the end is
    // the status of that query, as a failed start has already thrown.
    if (state != opix::CameraState::Running)
        throw VARNEXLogicException("VARNEX camera not running. (StartGrab, Error=" + Status(status) + ")");
    return status;
}

// Stops the sender before the receiver, the reverse of StartGrab. The result is the camera's stop
// status alone; what the grabber calls return is not looked at.
int32_t VarnexWrap::StopGrab()
{
    int32_t status = kStatusNotConnected;
    if (camera != nullptr)
        status = camera->stop();
    if (frameGrabber != nullptr) {
        frameGrabber->stopGrab();
        // The next StartGrab connects the grabber again.
        frameGrabber->disconnect();
    }
    // The buffer was on loan from the grabber, so the pointer is dropped once the grabber is
    // disconnected.
    currentBuffer = nullptr;
    return status;
}

// Configuration and identification -------------------------------------------------------------------------

int32_t VarnexWrap::LoadConfiguratuion(std::string parameterFile)
{
    if (parameterFile.empty())
        throw VARNEXInvalidArgumentException("VARNEX invalid filePath. (LoadConfiguratuion, Error=" +
                                             Status(kStatusFileError) + ")");
    if (camera == nullptr)
        throw VARNEXException("VARNEX fileLoadParameter failed. (LoadConfiguratuion, Error=" +
                              Status(kStatusNotConnected) + ")");
    const int32_t status = camera->fileLoadParameter(parameterFile.c_str());
    if (status != 0)
        throw VARNEXException("VARNEX fileLoadParameter failed. (LoadConfiguratuion, Error=" + Status(status) + ")");
    return 0;
}

int32_t VarnexWrap::SetActiveConfiguration(std::string name)
{
    // The library call getDataFormat accepts an empty name for the active configuration, but
    // activating needs a real one, so it is refused here.
    if (name.empty())
        throw VARNEXInvalidArgumentException("VARNEX invalid configuration name. (SetActiveConfiguration, Error=" +
                                             Status(kStatusBadConfiguration) + ")");
    if (camera == nullptr)
        throw VARNEXException("VARNEX SetActiveConfiguration failed. (SetActiveConfiguration, Error=" +
                              Status(kStatusNotConnected) + ")");
    const int32_t status = camera->setActiveConfiguration(name.c_str());
    if (status != 0)
        throw VARNEXException("VARNEX SetActiveConfiguration failed. (SetActiveConfiguration, Error=" + Status(status) +
                              ")");
    return 0;
}

int32_t VarnexWrap::GetCameraInfo(std::string& firmware, std::string& version, std::string& serial)
{
    // The three strings are filled by the library. A missing camera and a failed query give the
    // same exception, without a status number.
    if (camera == nullptr || camera->getCameraInfo(firmware, version, serial) != 0)
        throw VARNEXException("VARNEX getCameraInfo failed. (InitializeFrameGrabber)");
    return 0;
}

int32_t VarnexWrap::GetCameraState()
{
    opix::CameraState state = kUnknownCameraState;
    if (camera == nullptr || camera->getCameraState(state) != 0)
        throw VARNEXException("VARNEX camera response errror. (GetCameraState)");
    // The number is the opix::CameraState enumerator, not a status, so zero does not mean success
    // here.
    return static_cast<int32_t>(state);
}

int32_t VarnexWrap::GetAvailableBuffers()
{
    // -1 stands for no grabber, which keeps it apart from 0, a grabber with no buffer waiting.
    return frameGrabber != nullptr ? frameGrabber->availableBuffers() : -1;
}

std::string VarnexWrap::GetFrameGrabberStatus()
{
    return frameGrabber != nullptr ? frameGrabber->getStatus() : std::string();
}

// Profiles ---------------------------------------------------------------------------------------------------

int32_t VarnexWrap::GetNextProfiles(ProfileBlock* profiles, int32_t timeoutMs, bool withMarks, ProfileBlock* marks)
{
    if (profiles == nullptr)
        throw VARNEXInvalidArgumentException("VARNEX profiles buffer is to small (GetNextProfiles)");
    if (frameGrabber == nullptr)
        throw VARNEXLogicException("VARNEX frame grabber is not properly initialized. (GetNextProfiles)");
    // The buffer lent before goes back to the grabber with this call.
    const int32_t status = frameGrabber->getNextOpixBuffer(&currentBuffer, timeoutMs);
    // A timeout or other fetch failure is returned without an exception, and the caller's blocks
    // keep their earlier contents, so test the result before using them.
    if (status != 0)
        return status;
    // Checks the buffer and its format here because the two copy methods dereference them without
    // a test of their own.
    const opix::DataFormat* format = currentBuffer != nullptr ? currentBuffer->getDataFormat() : nullptr;
    if (format == nullptr || format->getSubComponentOffset(kProfileComponent, kRangeSubComponent) < 0)
        return kStatusNoComponent;
    CopyRangeValues(*profiles);
    // Marks are copied after the profiles, so if this step throws, the profile block already holds
    // the new data.
    if (withMarks && marks != nullptr)
        CopyMarkWords(*marks);
    return 0;
}

// Unpacks one 16-bit range value after another from each scan into the block. With 1280 values a
// profile takes 2560 bytes, so a block of 1572864 bytes holds 614 profiles; a 615th would run out
// of room after 512 values and throw, with profileCount still at 614.
void VarnexWrap::CopyRangeValues(ProfileBlock& profiles)
{
    const opix::DataFormat* format = currentBuffer->getDataFormat();
    const int32_t offset = format->getSubComponentOffset(kProfileComponent, kRangeSubComponent);
    const opix::Component* component = format->getNamedComponent(kProfileComponent);
    if (component == nullptr)
        throw VARNEXException("VARNEX No main Component is foud (GetNextProfiles)");
    const opix::SubComponent* range = component->getNamedSubComponent(kRangeSubComponent);
    if (range == nullptr)
        throw VARNEXException("VARNEX No Sub-Component is found (GetNextProfiles)");
    // Width counts values, not bytes, hence the factor 2 in the check below: offset 100 and width
    // 1280 need a scan of at least 2660 bytes. The sum is done in 64 bits so that a large width
    // cannot wrap around and pass.
    const int32_t width = static_cast<int32_t>(range->getWidth());
    // Values are read where the format puts them; a format whose values would lie past the scan is refused
    // rather than read outside the lent buffer.
    if (static_cast<int64_t>(offset) + static_cast<int64_t>(width) * 2 > currentBuffer->getScanSize())
        throw VARNEXException("VARNEX Sub-Component lies outside the scan (GetNextProfiles)");
    profiles.valueType = range->getValueTypeEnum();
    profiles.valuesPerProfile = width;
    // Resetting both counters makes each fetch overwrite the previous one from the start of the
    // block instead of adding to it.
    profiles.profileCount = 0;
    profiles.bytesUsed = 0;
    const int scans = currentBuffer->getHeight();
    for (int scan = 0; scan < scans; ++scan) {
        const uint8_t* bytes = currentBuffer->getReadPointer(scan);
        if (bytes == nullptr)
            continue;
        for (int32_t i = 0; i < width; ++i) {
            if (range->getValueTypeEnum() != opix::WORD)
                throw VARNEXException("VARNEX unknown value of Sub-Component Type (GetNextProfiles)");
            // Copying bytewise means the offset in the scan need not be aligned for 16-bit access.
            AppendWord(profiles, bytes + offset + 2 * i, 2, "GetNextProfiles");
        }
        profiles.profileCount = scan + 1;
    }
}

// Builds one record per scan: the mark words, then the scan ID, then the scan status, 4 bytes
// each. With 3 mark words a record is 12 + 8 = 20 bytes long.
void VarnexWrap::CopyMarkWords(ProfileBlock& marks)
{
    const opix::DataFormat* format = currentBuffer->getDataFormat();
    const int32_t offset = format->getSubComponentOffset(kProfileComponent, kMarkSubComponent);
    const opix::Component* component = format->getNamedComponent(kProfileComponent);
    const opix::SubComponent* mark = component != nullptr ? component->getNamedSubComponent(kMarkSubComponent) : nullptr;
    if (mark == nullptr || offset < 0)
        throw VARNEXException("VARNEX No Mark Sub-Component is foud (GetNextProfiles)");
    const int32_t width = static_cast<int32_t>(mark->getWidth());
    if (static_cast<int64_t>(offset) + static_cast<int64_t>(width) * 4 > currentBuffer->getScanSize())
        throw VARNEXException("VARNEX Mark Sub-Component lies outside the scan (GetNextProfiles)");
    marks.valueType = mark->getValueTypeEnum();
    // Counts the mark words only. Code that walks the block must step by this value plus 2 words
    // to reach the next record.
    marks.valuesPerProfile = width;
    marks.profileCount = 0;
    marks.bytesUsed = 0;
    const int scans = currentBuffer->getHeight();
    for (int scan = 0; scan < scans; ++scan) {
        const uint8_t* bytes = currentBuffer->getReadPointer(scan);
        if (bytes == nullptr)
            continue;
        for (int32_t i = 0; i < width; ++i) {
            if (mark->getValueTypeEnum() != opix::INT)
                throw VARNEXException("VARNEX unknown value of Mark Sub-Component Type (GetNextProfiles)");
            AppendWord(marks, bytes + offset + 4 * i, 4, "GetNextProfiles");
        }
        // ID and status come from the buffer's own bookkeeping rather than from the scan bytes, so
        // the bounds check above does not concern them; AppendWord still checks the room in the
        // block.
        const uint32_t scanId = currentBuffer->getScanID(scan);
        const int32_t scanStatus = currentBuffer->getScanStatus(scan);
        AppendWord(marks, &scanId, 4, "GetNextProfiles");
        AppendWord(marks, &scanStatus, 4, "GetNextProfiles");
        marks.profileCount = scan + 1;
    }
}

int32_t VarnexWrap::GetNextRealImage(ProfileBlock* image, int32_t timeoutMs, std::string fileName, std::string format)
{
    // Works only while the grabber is configured for images; a profile configuration is refused
    // before any buffer is fetched.
    if (frameGrabber == nullptr || frameGrabber->configType() != opix::DataFormat::IMAGE)
        throw VARNEXLogicException("VARNEX not in Image mode (GetNextRealImage)");
    if (image == nullptr)
        throw VARNEXInvalidArgumentException("VARNEX profiles buffer is to small (GetNextRealImage)");
    const int32_t status = frameGrabber->getNextOpixBuffer(&currentBuffer, timeoutMs);
    if (status != 0)
        return status;
    // Saving needs both a name and a format. It happens before the checks below, so a file can be
    // written even when the call then returns a status or throws.
    if (!fileName.empty() && !format.empty())
        currentBuffer->saveImage(fileName, format);
    const opix::DataFormat* dataFormat = currentBuffer->getDataFormat();
    const int32_t offset =
        dataFormat != nullptr ? dataFormat->getSubComponentOffset(kImageComponent, kImageSubComponent) : -1;
    if (offset < 0)
        return kStatusNoComponent;
    const opix::Component* component = dataFormat->getNamedComponent(kImageComponent);
    if (component == nullptr)
        throw VARNEXException("VARNEX No Component is foud (GetNextRealImage)");
    const opix::SubComponent* pixels = component->getNamedSubComponent(kImageSubComponent);
    if (pixels == nullptr)
        throw VARNEXException("VARNEX No Sub-Component is foud (GetNextRealImage)");
    if (pixels->getValueTypeEnum() != opix::BYTE)
        throw VARNEXException("VARNEX unknown value of Sub-Component Type (GetNextRealImage)");
    const int64_t width = pixels->getWidth();
    const int64_t height = currentBuffer->getHeight();
    // One byte per pixel, since any type but BYTE was refused above. An image of 1536 by 1024
    // gives 1572864 bytes and just fits a block of that capacity; one more row is refused.
    const int64_t bytes = width * height;
    if (bytes > image->capacity)
        throw VARNEXInvalidArgumentException("VARNEX profiles buffer is to small (GetNextRealImage)");
    // The whole image is read from scan 0 in one piece, so the scan size is compared with all rows
    // together, not with a single row.
    const uint8_t* scan = currentBuffer->getReadPointer(0);
    if (scan == nullptr || offset + bytes > currentBuffer->getScanSize())
        throw VARNEXException("VARNEX Sub-Component lies outside the scan (GetNextRealImage)");
    // For images the block's fields change their meaning: profileCount holds the width and
    // valuesPerProfile the height, which is how PrintImageInfo reads them. They are set after the
    // last check, so a failed call leaves the block unchanged.
    image->profileCount = static_cast<int32_t>(width);
    image->valuesPerProfile = static_cast<int32_t>(height);
    image->valueType = opix::BYTE;
    std::memcpy(image->data, scan + offset, static_cast<size_t>(bytes));
    image->bytesUsed = static_cast<int32_t>(bytes);
    return 0;
}

// Files ------------------------------------------------------------------------------------------------------

void VarnexWrap::PrintProfileInfo(std::string fileName, const ProfileBlock* block, bool withHeader)
{
    // Without a block no file is created; an existing but empty block still gives a file, with the
    // header if requested.
    if (block == nullptr)
        return;
    CDataFileOutputStream file(fileName);
    if (withHeader) {
        // The header is text, one line per field, and the block's bytes follow it raw. A reader
        // has to skip three lines before the binary part.
        file << "NumOfProfiles:" << block->profileCount << '\n';
        file << "NumOfValues:" << block->valuesPerProfile << '\n';
        file << "VarnexDataType_OfValues:" << block->valueType << '\n';
    }
    // Limits the length to the memory the block really has: a negative count writes nothing, and
    // one above the capacity writes just the capacity.
    const int32_t bytes = std::max(0, std::min(block->bytesUsed, block->capacity));
    file.write(reinterpret_cast<const char*>(block->data), bytes);
    file.Close();
}

void VarnexWrap::PrintImageInfo(std::string fileName, const ProfileBlock* block, bool withHeader)
{
    if (block == nullptr)
        return;
    CDataFileOutputStream file(fileName);
    if (withHeader)
        file << "Width x Height:" << block->profileCount << "x" << block->valuesPerProfile << '\n';
    // The length comes from width times height, not from bytesUsed as for profiles, and assumes
    // one byte per pixel. The product is formed in 64 bits to avoid overflow.
    const int64_t pixels = static_cast<int64_t>(block->profileCount) * block->valuesPerProfile;
    // For 2048 by 1024 pixels and a capacity of 1572864, the 2097152 bytes are cut to 1572864,
    // while the header still names the full size.
    const int64_t bytes = std::max<int64_t>(0, std::min<int64_t>(pixels, block->capacity));
    file.write(reinterpret_cast<const char*>(block->data), bytes);
    file.Close();
}

}  // namespace VarnexWrap
