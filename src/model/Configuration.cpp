/*
 * Fills the record of system and measurement from cfg_zav.xml or header.xml, and writes it out
 * again as text for a header. Read takes the description's mutex once and passes the sections to
 * the private readers, which assign straight to the members. A refused value ends the load there,
 * and what was assigned before it stays. Describe and the two start kilometre getters copy under
 * the same mutex. Numbers are converted on the way in, spaces to bytes and the start kilometre to
 * metres, and WriteDescription relies on that when it writes them back.
 */
#include "Configuration.h"

#include "DataModel.h"

#include "core/TextFormat.h"
#include "core/UnitConverter.h"
#include "core/WholeNumberText.h"
#include "core/XmlCfg.h"

#include <Poco/Format.h>
#include <Poco/RegularExpression.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The lookups of the sections' texts carry no context and no comment: their reports start with ":  ". A number
// is named with its file, as every number of the configuration is when it is refused.
const std::string kNoContext;
const std::string kNoComment;

std::string Escaped(const std::string& text)
{
    return TextFormat::XmlEscape(text);
}

// The content goes in as it is given, so callers escape free text first; numbers turned to text
// need no escaping.
std::string Element(const char* indent, const std::string& name, const std::string& content)
{
    return std::string(indent) + "<" + name + ">" + content + "</" + name + ">\r\n";
}

// A byte count in a unit, converted to bytes; out-of-range results take the x86 value of the conversion.
uint64_t ToBytes(uint64_t value, const std::string& unit)
{
    // Without a unit the value is already in bytes. The arithmetic is in double, so a count above
    // 2^53 may be rounded to a neighbour.
    const double bytes = unit.empty() ? static_cast<double>(value) : UnitConverter::ToBase(unit, static_cast<double>(value));
    // Tested before the cast, because converting a NaN or a value outside 0 to 2^64 to an unsigned
    // integer is undefined in C++. Such a result becomes 2^63.
    if (std::isnan(bytes) || bytes >= 18446744073709551616.0 || bytes < 0.0)
        return 0x8000000000000000ULL;
    // The cast drops a fraction: 1536.7 bytes become 1536.
    return static_cast<uint64_t>(bytes);
}

// A disk space is a whole number of its unit, from 0 up to the largest that the 64-bit field holds.
constexpr int64_t kLargestSpace = std::numeric_limits<int64_t>::max();
// 2^63: the first whole number beyond the field.
constexpr double kFirstSpaceBeyond = 9223372036854775808.0;

// Does not return, so ReadSpace needs no else after a call: whatever follows has passed the check.
[[noreturn]] void RefuseSpace(const pugi::xml_node& cfg, const char* name, const std::string& why,
                              const std::string& context)
{
    XmlCfg::RaiseError(cfg, name, "", XmlCfg::Value, why, context);
}

// For 1e30 the report reads: the disk space '1e30' is out of range: a disk space is a whole number
// from 0 to 9223372036854775807.
std::string SpaceBeyondTheField(const std::string& written)
{
    return Poco::format("the disk space '%s' is out of range: a disk space is a whole number from 0 to %s", written,
                        std::to_string(kLargestSpace));
}

// A disk space, read whole as every number of the configuration. A negative one is refused (taken as unsigned it
// would ask for some 2^63 bytes of free space, and every start would fail for want of a disk that large, with no
// word of the setting that asked for it), and so is one beyond the field, in the words of a disk space (the whole
// read alone would say that 1e30 is not written in digits, or that a number of more digits than the field holds is
// beyond the range of a whole number); a text that is no number at all, or a fraction, in the whole read's words.
int64_t ReadSpace(const pugi::xml_node& cfg, const char* name, const std::string& context)
{
    const std::string written = XmlCfg::GetChildNumberText(cfg, name, kNoComment, context, false, false);
    // No number given counts as a space of 0, not as a fault.
    if (written.empty())
        return 0;
    int64_t whole = 0;
    // The text is read twice, as the whole read alone cannot tell a number too large from one
    // badly written. With 1e30 it fails while the double read gives a value beyond 2^63, so the
    // range is reported. With 9223372036854775807 the double rounds up to 2^63, but the whole read
    // succeeded and the number is accepted.
    const NumberTextFault asWhole = ReadWholeInt64(written, whole);
    double asWritten = 0.0;
    if (ReadWholeDouble(written, asWritten) == NumberTextFault::None) {
        if (asWritten < 0.0)
            RefuseSpace(cfg, name, Poco::format("the disk space '%s' is negative", written), context);
        // A whole number the field holds may still round up to 2^63 as a double.
        if (asWhole != NumberTextFault::None && asWritten >= kFirstSpaceBeyond)
            RefuseSpace(cfg, name, SpaceBeyondTheField(written), context);
    }
    const int64_t number = XmlCfg::GetChildInt64(cfg, name, kNoComment, context);
    // A stored file's number is the one at the start of its text, which may be negative all the same.
    if (number < 0)
        RefuseSpace(cfg, name, Poco::format("the disk space '%s' is negative", written), context);
    // Never negative here, so the cast to unsigned in ReadSpaceLimits keeps the value.
    return number;
}

// The text of a number as the file holds it, to name it where it is refused.
std::string WrittenNumber(const pugi::xml_node& node, const char* name)
{
    return XmlCfg::WholeText(node.child(name));
}

// Refuses a number that is none of those the setting allows, naming its text after the rule's own words.
[[noreturn]] void RefuseNumber(const pugi::xml_node& node, const char* name, const char* attribute,
                               const std::string& rule, const std::string& written, const char* allowed,
                               const std::string& context)
{
    // An Operator of 2 gives "Operator <> 1 - not supported! - '2' is not 1"; a Kilometrage of 0,
    // which comes with an empty rule, gives just "'0' is not -1 or 1".
    const std::string said = "'" + written + "' is not " + allowed;
    XmlCfg::RaiseError(node, name, attribute, XmlCfg::Value, rule.empty() ? said : rule + " - " + said, context);
}

// The member's present value goes in as the default, so an element the file lacks leaves the
// member as it was.
std::string OptionalText(const pugi::xml_node& node, const std::string& current, const char* name)
{
    return XmlCfg::GetChildText(node, current, name, kNoComment, kNoContext, false, false);
}

// Differs from OptionalText only in the flag that makes the element required.
std::string RequiredText(const pugi::xml_node& node, const std::string& current, const char* name)
{
    return XmlCfg::GetChildText(node, current, name, kNoComment, kNoContext, true, false);
}

}  // namespace

// Both lists get their capacity of 10 before anything can be added.
CConfiguration::CConfiguration()
{
    EvalSW.SetCapacity(kListCapacity);
    Boards.SetCapacity(kListCapacity);
}

// The lists hold plain pointers to objects this record owns, so they are freed here; copying is
// deleted, as two records would free the same ones. No hold is taken: no thread may still use the
// record when it is destroyed.
CConfiguration::~CConfiguration()
{
    ClearBoards();
    ClearEvalSW();
}

// Frees the boards first and then empties the list, so that no pointer to a freed board stays in
// it. The caller must hold the description, as Read and Reset do. Taking the mutex here as well
// would block them, since it is not recursive.
void CConfiguration::ClearBoards()
{
    for (int i = 0; i < Boards.count; ++i)
        delete Boards.items[i];
    Boards.Clear();
}

// Works as ClearBoards does. Among the methods only Reset and the destructor call it: a Read
// leaves the entries of EvalSW in place.
void CConfiguration::ClearEvalSW()
{
    for (int i = 0; i < EvalSW.count; ++i)
        delete EvalSW.items[i];
    EvalSW.Clear();
}

// Takes the description's hold itself, so a thread that already has it from HoldDescription must
// release it before calling. The owner is kept.
void CConfiguration::Reset()
{
    const std::unique_lock<std::mutex> held = HoldDescription();
    // The loop runs over the addresses of the members. A text member added to the class must be
    // added here too, or its old value outlives a Reset.
    for (std::string* text : {&version, &Application, &Comment, &Lang, &Password, &ComputerType, &ComputerTypeClass,
                              &TmpHost, &SimData, &Date, &Name, &Note, &LineName, &LineCode, &LineDescription,
                              &LineTrack, &LineSleeper, &LineRail, &StartKmUnit})
        text->clear();
    WarnSpace = LowSpace = InitSpace = 0;
    for (int16_t* value : {&IgnoreLowVoltage, &Operator, &SimMode, &DebugMeas, &DebugBRX, &DebugTQS, &DebugVNX,
                           &DebugCAM, &DumpBRX, &DumpTQS, &DumpVNX, &DumpCAM, &DumpEVE, &CycleMode, &ArchiveAll})
        *value = 0;
    Kilometrage = Orientation = SingleLine = 0;
    StartKm = 0.0;
    MeasSW.Reset();
    ProcSW.Reset();
    ClearBoards();
    ClearEvalSW();
    // CheckVersion only ever sets this flag, so without this line one old file would mark each
    // later one as old.
    OldVersion = false;
}

// Does not reset the record first: optional texts missing from the file keep their present values,
// so a caller who wants none of them carried over calls Reset before. The root comes first, so
// that a file of another system or version is refused before its sections are read. As in Reset,
// the calling thread must not hold the description already.
void CConfiguration::Read(const pugi::xml_document& document, const std::string& rootName,
                          const std::string& sourceName, bool skipCfg)
{
    // Held for the whole read: a GUI is told the configuration before the load or after it.
    const std::unique_lock<std::mutex> held = HoldDescription();
    // Names the source in the reports; it is handed down to the readers of the sections.
    const std::string context = XmlCfg::AppendAttribute("Source", sourceName, "");
    const pugi::xml_node root = document.child(rootName.c_str());
    ReadRoot(root, rootName, context);
    Comment = XmlCfg::GetChildText(root, Comment, "Comment", kNoComment, context, false, false);
    const pugi::xml_node cfg = XmlCfg::GetChild(root, "Cfg", kNoComment, context, true);
    if (!skipCfg)
        ReadCfg(cfg, context);
    ReadUserInfo(XmlCfg::GetChild(root, "UserInfo", kNoComment, context, true), context);
    ReadSetting(XmlCfg::GetChild(root, "Setting", kNoComment, context, true), context);
    // The root's name decides how strict the description is: an element or attribute that
    // cfg_zav.xml may leave empty is demanded of a header.
    ReadDescription(XmlCfg::GetChild(root, "Description", kNoComment, context, true), rootName == "CFGZAVvNET");
}

// One hold covers the whole copy, so the fields belong to one state of the record. The boards are
// copied by value, not by pointer, so the result stays valid when a later load frees them; null
// entries are left out.
CSystemDescription CConfiguration::Describe() const
{
    CSystemDescription described;
    const std::unique_lock<std::mutex> held = HoldDescription();
    described.measSW = MeasSW;
    described.boards.reserve(static_cast<std::size_t>(Boards.count));
    for (int i = 0; i < Boards.count; ++i)
        if (Boards.items[i] != nullptr)
            described.boards.push_back(*Boards.items[i]);
    described.name = Name;
    described.note = Note;
    described.lineName = LineName;
    described.lineCode = LineCode;
    described.lineDescription = LineDescription;
    described.lineTrack = LineTrack;
    described.kilometrage = Kilometrage;
    described.orientation = Orientation;
    described.singleLine = SingleLine;
    described.startKm = StartKm;
    return described;
}

// In metres, whatever unit the file used. The value is copied before the hold ends.
double CConfiguration::DescribedStartKm() const
{
    const std::unique_lock<std::mutex> held = HoldDescription();
    return StartKm;
}

// Returned by value on purpose: a reference would be read after the hold has ended, while another
// thread may be assigning the string.
std::string CConfiguration::DescribedStartKmUnit() const
{
    const std::unique_lock<std::mutex> held = HoldDescription();
    return StartKmUnit;
}

// Under a root that is missing or has another name the two attributes are not read, and the checks
// run on the values the members already have. The identity is checked before the version because
// CheckVersion can set OldVersion and notify the operator, which a foreign file should not cause.
void CConfiguration::ReadRoot(const pugi::xml_node& root, const std::string& rootName, const std::string& context)
{
    if (root && (rootName == "CFGZAVvNET" || rootName == "Header")) {
        Application = XmlCfg::GetAttribute(root, "ZAV", "Application", kNoComment, context, true, true);
        version = XmlCfg::GetAttribute(root, "0.0.0.0", "version", kNoComment, context, true, true);
    }
    if (!IsSystemIdentification(Application))
        XmlCfg::RaiseError(root, root.name(), "Application", XmlCfg::Value, "Application name", kNoContext);
    if (!CheckVersion(version))
        XmlCfg::RaiseError(root, root.name(), "version", XmlCfg::Value, "CFGZAV version", kNoContext);
}

// Reads the operator settings, then refuses the modes not supported, then takes the space limits
// and the switches. Called only from Read, with the description held, and not at all when the
// caller skips Cfg.
void CConfiguration::ReadCfg(const pugi::xml_node& cfg, const std::string& context)
{
    Lang = RequiredText(cfg, Lang, "Lang");
    Password = RequiredText(cfg, Password, "Password");
    ComputerType = RequiredText(cfg, ComputerType, "ComputerType");
    ComputerTypeClass = XmlCfg::GetChildAttribute(cfg, ComputerTypeClass, "ComputerType", "Class", kNoComment,
                                                  kNoContext, false, false);
    TmpHost = OptionalText(cfg, TmpHost, "TmpHost");
    Operator = XmlCfg::GetChildInt16(cfg, "Operator", 1, kNoComment, context, true, true);
    SimMode = XmlCfg::GetChildAttributeInt16(cfg, "Operator", "SimMode", 0, kNoComment, context, true, true);
    SimData = XmlCfg::GetChildAttribute(cfg, SimData, "Operator", "SimData", kNoComment, kNoContext, false, false);
    IgnoreLowVoltage = XmlCfg::GetChildInt16(cfg, "IgnoreLowVoltage", 0, kNoComment, context, false, false);
    if (Operator != 1)
        RefuseNumber(cfg, "Operator", "", "Operator <> 1 - not supported!", WrittenNumber(cfg, "Operator"), "1",
                     context);
    // SimMode is an attribute of Operator, so its text is fetched from there; WrittenNumber reads
    // the text of a child element.
    if (SimMode != 0)
        RefuseNumber(cfg, "Operator", "SimMode", "SimMode <> 0 - not supported!",
                     cfg.child("Operator").attribute("SimMode").value(), "0", context);
    ReadSpaceLimits(cfg, context);

    // Pairs each element name with the member it fills. A switch missing from the file becomes 0
    // and does not keep its old value, unlike the optional texts. A new switch needs an entry here
    // and one in Reset.
    const std::vector<std::pair<const char*, int16_t*>> switches = {
        {"DebugMeas", &DebugMeas}, {"DebugBRX", &DebugBRX}, {"DebugTQS", &DebugTQS}, {"DebugVNX", &DebugVNX},
        {"DebugCAM", &DebugCAM},   {"DumpBRX", &DumpBRX},   {"DumpTQS", &DumpTQS},   {"DumpVNX", &DumpVNX},
        {"DumpCAM", &DumpCAM},     {"DumpEVE", &DumpEVE}};
    for (const auto& entry : switches)
        *entry.second = XmlCfg::GetChildInt16(cfg, entry.first, 0, kNoComment, context, false, false);
}

// Reads the three limits into bytes and then demands InitSpace >= WarnSpace >= LowSpace. Equal
// limits pass: 500, 400 and 400 bytes are accepted. As a missing limit counts as 0, a file that
// gives only a WarnSpace of 100 is refused, because 0 is less than 100.
void CConfiguration::ReadSpaceLimits(const pugi::xml_node& cfg, const std::string& context)
{
    auto readLimit = [&](const char* name) {
        const uint64_t value = static_cast<uint64_t>(ReadSpace(cfg, name, context));
        // A limit without a unit is in bytes.
        const std::string unit = XmlCfg::GetChildAttribute(cfg, "B", name, "Units", kNoComment, kNoContext, false, false);
        // Must come before ToBytes, which converts by whatever unit it is given: a length, say,
        // would otherwise be taken for a data size.
        XmlCfg::RequireUnitOfKind(cfg, name, "Units", unit, UnitKind::DataSize, name, WrittenNumber(cfg, name),
                                  context);
        return ToBytes(value, unit);
    };
    InitSpace = readLimit("InitSpace");
    WarnSpace = readLimit("WarnSpace");
    LowSpace = readLimit("LowSpace");
    // Both spaces are named as written, with their units.
    const auto written = [&cfg](const char* name) {
        // Shows a missing number as 0, the value it was compared with, so a report may read
        // "InitSpace '0' B is less than WarnSpace '100' B".
        const std::string text = WrittenNumber(cfg, name);
        return Poco::format("%s '%s' %s", std::string(name), text.empty() ? std::string("0") : text,
                            XmlCfg::GetChildAttribute(cfg, "B", name, "Units", kNoComment, kNoContext, false, false));
    };
    // Compares bytes, not the written numbers, so limits given in different units are ordered
    // rightly.
    if (InitSpace < WarnSpace)
        XmlCfg::RaiseError(cfg, "InitSpace", "", XmlCfg::Value,
                           "InitSpace < WarnSpace - " + written("InitSpace") + " is less than " + written("WarnSpace"),
                           context);
    if (WarnSpace < LowSpace)
        XmlCfg::RaiseError(cfg, "WarnSpace", "", XmlCfg::Value,
                           "WarnSpace < LowSpace - " + written("WarnSpace") + " is less than " + written("LowSpace"),
                           context);
}

// Reads who measured and where. Name, Note and Date are required, the texts of the line are
// optional, and the numbers are checked against the few values each may take.
void CConfiguration::ReadUserInfo(const pugi::xml_node& userInfo, const std::string& context)
{
    Name = RequiredText(userInfo, Name, "Name");
    Note = RequiredText(userInfo, Note, "Note");
    Date = RequiredText(userInfo, Date, "Date");
    LineName = OptionalText(userInfo, LineName, "LineName");
    LineCode = OptionalText(userInfo, LineCode, "LineCode");
    LineDescription = OptionalText(userInfo, LineDescription, "LineDescription");
    LineTrack = OptionalText(userInfo, LineTrack, "LineTrack");
    // header.xml carries these two as SleeperType and RailType: both names load.
    LineSleeper = OptionalText(userInfo, OptionalText(userInfo, LineSleeper, "SleeperType"), "LineSleeper");
    // The inner call's result is the default of the outer one. With both elements in the file
    // LineRail wins over RailType, with one of them that one counts, and with neither the member
    // stays as it was. The sleeper above works alike.
    LineRail = OptionalText(userInfo, OptionalText(userInfo, LineRail, "RailType"), "LineRail");

    // Reads a direction, which has no neutral value. The default of 0 is itself refused, so it can
    // never end up as an accepted direction.
    auto readSign = [&](const char* name) {
        const int32_t value = XmlCfg::GetChildInt(userInfo, name, 0, kNoComment, context, true, true);
        if (value != -1 && value != 1)
            RefuseNumber(userInfo, name, "", kNoComment, WrittenNumber(userInfo, name), "-1 or 1", context);
        return value;
    };
    Kilometrage = readSign("Kilometrage");
    Orientation = readSign("Orientation");

    const double startKm = XmlCfg::GetChildDouble(userInfo, "StartKm", kNoComment, context, true, true, 0.0);
    const pugi::xml_attribute units = userInfo.child("StartKm").attribute("Units");
    // Without a Units attribute the number is in metres. The unit is kept, since WriteDescription
    // gives the value back in it.
    StartKmUnit = units ? units.value() : "m";
    XmlCfg::RequireUnitOfKind(userInfo, "StartKm", "Units", StartKmUnit, UnitKind::Length, "StartKm",
                              WrittenNumber(userInfo, "StartKm"), context);
    // Converted only after the unit has proved to be a length. With km, 12.5 is stored as 12500.
    StartKm = UnitConverter::ToBase(StartKmUnit, startKm);

    SingleLine = XmlCfg::GetChildInt(userInfo, "SingleLine", 0, kNoComment, context, true, true);
    if (SingleLine != 0 && SingleLine != 1)
        RefuseNumber(userInfo, "SingleLine", "", kNoComment, WrittenNumber(userInfo, "SingleLine"), "0 or 1", context);
}

// Both switches are optional, and one missing from the file is set to 0.
void CConfiguration::ReadSetting(const pugi::xml_node& setting, const std::string& context)
{
    CycleMode = XmlCfg::GetChildInt16(setting, "CycleMode", 0, kNoComment, context, false, false);
    ArchiveAll = XmlCfg::GetChildInt16(setting, "ArchiveAll", 0, kNoComment, context, false, false);
}

// Replaces the boards by those of the file and takes over the measuring software. The old boards
// are freed before the first element is read, so a load refused further on does not bring them
// back.
void CConfiguration::ReadDescription(const pugi::xml_node& description, bool isCfgZav)
{
    const bool required = !isCfgZav;  // header.xml must name what was measured with
    ClearBoards();
    Boards.SetCapacity(kListCapacity);
    for (pugi::xml_node measSW : description.children("MeasSW")) {
        const std::string name = XmlCfg::GetText(measSW, "", kNoComment, kNoContext, required);
        const std::string swVersion = XmlCfg::GetAttribute(measSW, "", "version", kNoComment, kNoContext, required, false);
        const std::string date = XmlCfg::GetAttribute(measSW, "", "date", kNoComment, kNoContext, required, false);
        const std::string scm = XmlCfg::GetAttribute(measSW, "", "ScmVersion", kNoComment, kNoContext, false, false);
        // In cfg_zav.xml an element without a name leaves the measuring software already known
        // untouched. With several elements each is set in turn, so the last one counts.
        if (!isCfgZav || !name.empty())
            MeasSW.Set(name, swVersion, scm, date);
    }
    // The element itself must exist in both kinds of file, even when it lists no board.
    const pugi::xml_node measHW = XmlCfg::GetChild(description, "MeasHW", kNoComment, kNoContext, true);
    for (pugi::xml_node boardSN : measHW.children("BoardSN")) {
        const std::string serial = XmlCfg::GetText(boardSN, "", kNoComment, kNoContext, required);
        // A board without a serial number is not taken into the list, and its name is not asked
        // for.
        if (serial.empty())
            continue;
        // Required in both kinds of file: once a board has a serial number, it must have a name
        // too.
        const std::string name = XmlCfg::GetAttribute(boardSN, "", "Name", kNoComment, kNoContext, true, false);
        const std::string boardVersion = XmlCfg::GetAttribute(boardSN, "", "version", kNoComment, kNoContext, false, false);
        CMeasHWBoard* board = new CMeasHWBoard();
        board->Set(name, serial, boardVersion, "");
        // The list takes ownership only when Add succeeds. If it throws, no list holds the board
        // and ClearBoards would never reach it, so it is freed here before the error goes on.
        try {
            Boards.Add(board);
        } catch (...) {
            delete board;
            throw;
        }
    }
}

// Appends to the text and leaves what it already holds. Elements are named so that the readers
// above find them again, and free text is escaped on its way in.
void CConfiguration::WriteDescription(std::string& text) const
{
    const char* const kOuter = "    ";
    const char* const kInner = "        ";
    text += Element(kOuter, "Comment", Escaped(Comment));
    text += "    <Cfg>\r\n";
    text += Element(kInner, "Lang", Escaped(Lang));
    // The password is a secret of the installation: a measurement header never carries it.
    text += Element(kInner, "Password", "");
    text += std::string(kInner) + "<ComputerType Class=\"" + Escaped(ComputerTypeClass) + "\">" + Escaped(ComputerType) +
            "</ComputerType>\r\n";
    // Left out unless a simulation is on and has data. The tag then keeps only a space before its
    // closing bracket, which XML allows.
    const std::string simData = (SimMode > 0 && !SimData.empty()) ? "SimData=\"" + Escaped(SimData) + "\"" : "";
    text += std::string(kInner) + "<Operator SimMode=\"" + std::to_string(SimMode) + "\" " + simData + ">" +
            std::to_string(Operator) + "</Operator>\r\n";
    const std::vector<std::pair<const char*, int16_t>> switches = {
        {"DebugMeas", DebugMeas}, {"DebugBRX", DebugBRX}, {"DebugTQS", DebugTQS}, {"DebugVNX", DebugVNX},
        {"DebugCAM", DebugCAM},   {"DumpBRX", DumpBRX},   {"DumpTQS", DumpTQS},   {"DumpVNX", DumpVNX},
        {"DumpCAM", DumpCAM}};
    // Only switches that are on are written; ReadCfg takes a missing one as 0, so nothing is lost.
    for (const auto& entry : switches)
        if (entry.second != 0)
            text += Element(kInner, entry.first, std::to_string(entry.second));
    // The members are in bytes and go out without Units, which ReadSpaceLimits takes as bytes
    // again. The unit the operator wrote is not kept.
    text += Element(kInner, "WarnSpace", std::to_string(WarnSpace));
    text += Element(kInner, "LowSpace", std::to_string(LowSpace));
    text += Element(kInner, "InitSpace", std::to_string(InitSpace));
    text += Element(kInner, "IgnoreLowVoltage", std::to_string(IgnoreLowVoltage));
    text += "    </Cfg>\r\n";

    // Builds one line of software, with the attribute names that ReadDescription looks up for
    // MeasSW.
    auto swLine = [&](const char* element, const CSWVersion& sw) {
        return std::string(kInner) + "<" + element + " version=\"" + Escaped(sw.version) + "\" date=\"" +
               Escaped(sw.date) + "\" ScmVersion=\"" + Escaped(sw.scmVersion) + "\">" + Escaped(sw.name) + "</" +
               element + ">\r\n";
    };
    text += "     <Description>\r\n";
    text += "        <Identification>{IDENT_NAME}</Identification>\r\n";
    text += swLine("MeasSW", MeasSW);
    // Software without a name is taken as not set and gets no line.
    if (!ProcSW.name.empty())
        text += swLine("ProcSW", ProcSW);
    text += "        <MeasHW>\r\n";
    for (int i = 0; i < Boards.count; ++i) {
        const CMeasHWBoard& board = *Boards.items[i];
        // A version 1.2 with the detail b is written as "1.2 (b)"; without a detail the version
        // stands alone.
        const std::string boardVersion =
            board.versionDetail.empty() ? board.version : board.version + " (" + board.versionDetail + ")";
        text += "            <BoardSN Name=\"" + Escaped(board.name) + "\" version=\"" + Escaped(boardVersion) + "\">" +
                Escaped(board.serialNumber) + "</BoardSN>\r\n";
    }
    text += "        </MeasHW>\r\n";
    for (int i = 0; i < EvalSW.count; ++i)
        text += swLine("EvalSW", *EvalSW.items[i]);
    text += "    </Description>\r\n";

    text += "    <UserInfo>\r\n";
    text += Element(kInner, "Name", Escaped(Name));
    text += Element(kInner, "Note", Escaped(Note));
    text += "        <Date>{MEAS_TIMESTAMP}</Date>\r\n";
    text += Element(kInner, "LineName", Escaped(LineName));
    text += Element(kInner, "LineCode", Escaped(LineCode));
    text += Element(kInner, "LineDescription", Escaped(LineDescription));
    text += Element(kInner, "LineTrack", Escaped(LineTrack));
    text += Element(kInner, "SleeperType", Escaped(LineSleeper));
    text += Element(kInner, "RailType", Escaped(LineRail));
    // With no unit known the attribute is left out and the number stays in metres, as ReadUserInfo
    // reads a number without Units.
    const std::string unitAttribute = StartKmUnit.empty() ? "" : "Units=\"" + Escaped(StartKmUnit) + "\"";
    // Undoes the conversion of ReadUserInfo: 12500 metres with the unit km are written as 12.5
    // again.
    const double startKmInUnit = StartKmUnit.empty() ? StartKm : UnitConverter::ToUnit(StartKmUnit, StartKm);
    text += std::string(kInner) + "<StartKm " + unitAttribute + ">" + TextFormat::FormatDouble(startKmInUnit) +
            "</StartKm>\r\n";
    text += Element(kInner, "Kilometrage", std::to_string(Kilometrage));
    text += Element(kInner, "Orientation", std::to_string(Orientation));
    text += Element(kInner, "SingleLine", std::to_string(SingleLine));
    text += "    </UserInfo>\r\n";
}

bool CConfiguration::CheckVersion(const std::string& versionText)
{
    Poco::RegularExpression pattern("([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)");
    std::vector<std::string> parts;
    if (pattern.split(versionText, parts) == 0) {
        // A record without an owner has nobody to notify, but still marks the version as old.
        if (m_owner != nullptr)
            m_owner->AddNotification("Old measurement version detected!", kNotificationWarning, "", "");
        OldVersion = true;
        return true;
    }
    // A part beyond 32 bits names no version this reader knows: the file is refused as of another version.
    int64_t numbers[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (!XmlCfg::TryParseInt64(parts[i + 1], numbers[i]) || numbers[i] > std::numeric_limits<int32_t>::max())
            return false;
    // The last two numbers must be readable but do not decide.
    return numbers[0] == 4 && numbers[1] == 1;
}

// Must match exactly, case included. The owner is asked at each call, so SetOwner has to come
// before a Read.
bool CConfiguration::IsSystemIdentification(const std::string& text) const
{
    const std::string identification = m_owner != nullptr ? m_owner->GetSystemIdentification() : "";
    return text == identification;
}
