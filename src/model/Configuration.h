// The description of the system and of the measurement that cfg_zav.xml and a stored measurement's
// header.xml carry: the file's identity, the operator settings of Cfg, the user information, two switches
// of Setting, and the Description (software versions and hardware boards). The data model embeds one.
#pragma once

#include "MeasHWBoard.h"
#include "SWVersion.h"
#include "SystemDescription.h"

#include "core/ObjectCollection.h"

#include <pugixml.hpp>

#include <cstdint>
#include <mutex>
#include <string>

class CDataModel;

class CConfiguration {
public:
    static const int kListCapacity = 10;

    CConfiguration();
    virtual ~CConfiguration();
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;

    virtual void Reset();
    virtual void Reserved() {}
    // Reads the members from a document whose root element is rootName (CFGZAVvNET or Header); sourceName
    // goes into the reports. With skipCfg the Cfg children are not read (the element must still exist).
    virtual void Read(const pugi::xml_document& document, const std::string& rootName, const std::string& sourceName,
                      bool skipCfg);
    // Comment, Cfg, Description and UserInfo for header.xml, with the placeholders {IDENT_NAME} and
    // {MEAS_TIMESTAMP} left for the header writer.
    virtual void WriteDescription(std::string& text) const;
    virtual bool CheckVersion(const std::string& version);
    virtual bool IsSystemIdentification(const std::string& text) const;
    // The model this record belongs to: its identity is the one a file must name, and it takes the
    // record's notifications (a model built only to check a file must not speak to the operator).
    void SetOwner(CDataModel* owner) { m_owner = owner; }

    // What a GUI is told of the system and its user, copied under the description's hold: never a load, a
    // board's entry or a start's user information half done.
    CSystemDescription Describe() const;
    // The start kilometre and its unit, each copied under the description's hold: a GUI reads them while a stop's
    // reload or the other GUI's start writes them.
    double DescribedStartKm() const;
    std::string DescribedStartKmUnit() const;
    // Held by a thread that changes what Describe copies (the measuring software, the boards, the user
    // information) while GUIs may ask for it; Read and Reset take it themselves. Held only for the change or
    // the copy itself, so that a GUI that asks never holds up the thread that changes them for long.
    std::unique_lock<std::mutex> HoldDescription() const { return std::unique_lock<std::mutex>(m_describedMutex); }

    // The file's identity.
    std::string version, Application, Comment;
    // Cfg.
    std::string Lang, Password, ComputerType, ComputerTypeClass, TmpHost, SimData;
    uint64_t WarnSpace = 0, LowSpace = 0, InitSpace = 0;  // bytes
    int16_t IgnoreLowVoltage = 0, Operator = 0, SimMode = 0;
    int16_t DebugMeas = 0, DebugBRX = 0, DebugTQS = 0, DebugVNX = 0, DebugCAM = 0;
    int16_t DumpBRX = 0, DumpTQS = 0, DumpVNX = 0, DumpCAM = 0, DumpEVE = 0;
    // Setting.
    int16_t CycleMode = 0, ArchiveAll = 0;
    // UserInfo.
    std::string Date, Name, Note;
    std::string LineName, LineCode, LineDescription, LineTrack, LineSleeper, LineRail;
    int32_t Kilometrage = 0, Orientation = 0, SingleLine = 0;
    double StartKm = 0.0;  // metres
    std::string StartKmUnit;
    // Description.
    CObjectCollection<CSWVersion> EvalSW;
    CSWVersion MeasSW, ProcSW;
    CObjectCollection<CMeasHWBoard> Boards;
    bool OldVersion = false;

private:
    void ReadRoot(const pugi::xml_node& root, const std::string& rootName, const std::string& context);
    void ReadCfg(const pugi::xml_node& cfg, const std::string& context);
    // The disk-space limits; their reports name the file of the context, as other numbers' do.
    void ReadSpaceLimits(const pugi::xml_node& cfg, const std::string& context);
    void ReadUserInfo(const pugi::xml_node& userInfo, const std::string& context);
    void ReadSetting(const pugi::xml_node& setting, const std::string& context);
    void ReadDescription(const pugi::xml_node& description, bool isCfgZav);
    void ClearBoards();
    void ClearEvalSW();

    CDataModel* m_owner = nullptr;
    mutable std::mutex m_describedMutex;
};
