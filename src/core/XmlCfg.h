// Lookups over pugixml documents used by every reader of the core's XML files. Each lookup finds a child,
// an attribute, a text or an XPath match, or reads a typed value, and either returns a default or raises
// one ZavCfgException (code 1) whose message says where the problem is: the source file, the kind of
// problem, the element and attribute, the caller's comment and the element's position in the document.
//
// The context list ("Source=\"cfg_zav.xml\";Group=\"A\"") names the document and the identity of enclosing
// elements; it only shapes the report texts.
#pragma once

#include "UnitKind.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace Poco {
class Exception;
}

class XmlCfg {
public:
    enum ReportKind { Error = 0, Missing = 1, Value = 2 };

    static pugi::xml_node SelectNode(const pugi::xml_node& node, const std::string& query, const std::string& comment,
                                     const std::string& context);
    static void SelectNodes(const pugi::xml_node& node, const std::string& query, const std::string& comment,
                            const std::string& context);
    static pugi::xml_node GetChild(const pugi::xml_node& node, const std::string& name, const std::string& comment,
                                   const std::string& context, bool required);
    static std::string GetText(const pugi::xml_node& node, const std::string& defaultValue,
                               const std::string& comment, const std::string& context, bool required);
    static std::string GetAttribute(const pugi::xml_node& node, const std::string& defaultValue,
                                    const std::string& attributeName, const std::string& comment,
                                    const std::string& context, bool required, bool requiredNotEmpty);
    // The whole text of an element: its text and CDATA children in document order, whatever comments or
    // elements stand between them (pugixml's own text() stops at the first of them).
    static std::string WholeText(const pugi::xml_node& node);
    // Whether the text holds nothing but blanks (space, tab, line ends, form feed, vertical tab); "" does.
    static bool IsBlankOnly(const std::string& text);
    // The whole text of a child that holds a number, "" when missing: a text of blanks alone holds no number
    // and counts as empty, whether or not the document keeps such texts.
    static std::string GetChildNumberText(const pugi::xml_node& node, const std::string& childName,
                                          const std::string& comment, const std::string& context, bool required,
                                          bool requiredNotEmpty);
    static std::string GetChildText(const pugi::xml_node& node, const std::string& defaultValue,
                                    const std::string& childName, const std::string& comment,
                                    const std::string& context, bool required, bool requiredNotEmpty);
    static std::string GetChildAttribute(const pugi::xml_node& node, const std::string& defaultValue,
                                         const std::string& childName, const std::string& attributeName,
                                         const std::string& comment, const std::string& context, bool required,
                                         bool requiredNotEmpty);
    static double GetChildDouble(const pugi::xml_node& node, const std::string& childName, const std::string& comment,
                                 const std::string& context, bool required, bool requiredNotEmpty,
                                 double defaultValue);
    // The whole number of a child in 32 bits. A configuration's that the 32 bits cannot hold is refused naming it; a
    // stored file's is cut to its low 32 bits, as it always was (2^32 + 1 reads as 1).
    static int32_t GetChildInt(const pugi::xml_node& node, const std::string& childName, int32_t defaultValue,
                               const std::string& comment, const std::string& context, bool required,
                               bool requiredNotEmpty);
    // The same for an element the core holds in 16 bits (the configuration record's switches and levels, a channel's
    // number): a configuration's beyond -32768..32767 is refused, a stored file's cut to its low 16 bits.
    static int16_t GetChildInt16(const pugi::xml_node& node, const std::string& childName, int16_t defaultValue,
                                 const std::string& comment, const std::string& context, bool required,
                                 bool requiredNotEmpty);
    static int64_t GetChildInt64(const pugi::xml_node& node, const std::string& childName, const std::string& comment,
                                 const std::string& context);
    // An attribute's whole number in 32 bits, by the rule of GetChildInt; with radix 16 a mask, whose bit pattern a
    // configuration must give in at most 32 bits (0xFFFFFFFF is -1).
    static int32_t GetChildAttributeInt(const pugi::xml_node& node, const std::string& childName,
                                        const std::string& attributeName, int32_t defaultValue, int radix,
                                        const std::string& comment, const std::string& context, bool required,
                                        bool requiredNotEmpty);
    // A decimal attribute the core holds in 16 bits, by the rule of GetChildInt16.
    static int16_t GetChildAttributeInt16(const pugi::xml_node& node, const std::string& childName,
                                          const std::string& attributeName, int16_t defaultValue,
                                          const std::string& comment, const std::string& context, bool required,
                                          bool requiredNotEmpty);

    // An integer value of a child or attribute whose text is given: the whole text, else (in a stored file) the
    // number at its start (with a warning), else the error of that kind naming the value.
    static int64_t ReadInt64(const pugi::xml_node& node, const std::string& childName, const std::string& attributeName,
                             const std::string& text, ReportKind kind, const std::string& comment,
                             const std::string& context);
    // A finite decimal value of a child or attribute whose text is given: the whole text (in a configuration), or
    // the number at its start (in a stored file, with a warning where text follows it), else the error of that
    // kind naming the value and why it is none.
    static double ReadDouble(const pugi::xml_node& node, const std::string& childName, const std::string& attributeName,
                             const std::string& text, ReportKind kind, const std::string& comment,
                             const std::string& context);
    // The unit of a number the core converts, the text of an attribute, for the value of that name and text. A
    // configuration's unit is one of the value's kind or none, else it is refused as an error naming the unit, the
    // value and the units of its kind: a unit the conversion does not know would fail only where the number is used
    // (a run's start, long after the load) in words that name neither file nor element, and one of another kind
    // would turn the number into another quantity. A stored file's unit is read as the measurement recorded it, with
    // a warning where it is of another kind, so that folders written before keep opening; one that the conversion
    // does not know is refused in the same words, since the number cannot be read at all.
    static void RequireUnitOfKind(const pugi::xml_node& node, const std::string& childName,
                                  const std::string& attributeName, const std::string& unit, UnitKind kind,
                                  const std::string& valueName, const std::string& valueText,
                                  const std::string& context);

    // Appends key="value" to the context list, after a ';' when the list is not empty.
    static std::string AppendAttribute(const std::string& key, const std::string& value, const std::string& context);

    [[noreturn]] static void RaiseError(const pugi::xml_node& node, const std::string& elementName,
                                        const std::string& attributeName, ReportKind kind, const std::string& comment,
                                        const std::string& context, const Poco::Exception* nested = nullptr);

    static std::string FormatError(const pugi::xml_node& node, const std::string& elementName, ReportKind kind,
                                   const std::string& comment, const std::string& context,
                                   const std::string& attributeName);
    static std::string FormatSource(const std::string& context);
    static std::string FormatPosition(const std::string& path, const std::string& context);
    // \Root\Child... of the node, with the element name appended when it is not the node's own.
    static std::string FormatPath(const pugi::xml_node& node, const std::string& elementName);

    // The number at the start of the text, as the core reads the numbers of its files: leading blanks
    // skipped, a decimal number (no hexadecimal, no "inf"), and whatever follows it left aside, trailing telling
    // whether anything did. False when no number starts the text or it lies beyond the type's range.
    static bool ParseLeadingDouble(const std::string& text, double& value, bool& trailing);
    static bool ParseLeadingInt64(const std::string& text, int64_t& value, bool& trailing);
    // Logs, as a warning, that a value was read as the number at its start and the text after it is ignored,
    // naming the file being read, the element and attribute, the value and what it was read as.
    static void WarnTextAfterNumber(const pugi::xml_node& node, const std::string& elementName,
                                    const std::string& attributeName, const std::string& text,
                                    const std::string& number, const std::string& context);

    // The file whose document this thread reads, while an object of this class lives: warnings and errors of
    // the lookups then name its path (a data folder holds two cfg_zav.xml).
    class FileInReading {
    public:
        explicit FileInReading(const std::string& path);
        ~FileInReading();
        FileInReading(const FileInReading&) = delete;
        FileInReading& operator=(const FileInReading&) = delete;

    private:
        std::string m_previous;
    };
    static std::string GetFileInReading();

    // Where the numbers that this thread reads come from, while an object of NumbersOf lives. A configuration's
    // (cfg_zav.xml) are read whole, blanks around them aside: a text that is not wholly a finite number, or that
    // underflows, is refused naming the element and the text, since the core would otherwise measure with a
    // number the operator never wrote. A stored file's (header.xml, events.xml, a data file's head) are read as
    // they always were, so that folders written before keep opening: the number at the start of the text, with a
    // warning where text follows it. Where no object says otherwise, numbers are a stored file's.
    enum class NumberSource { StoredFile, Configuration };
    class NumbersOf {
    public:
        explicit NumbersOf(NumberSource source);
        ~NumbersOf();
        NumbersOf(const NumbersOf&) = delete;
        NumbersOf& operator=(const NumbersOf&) = delete;

    private:
        NumberSource m_previous;
    };
    static bool ReadsNumbersWhole();

    // Number parsing in the classic locale with the whole text consumed (leading blanks allowed);
    // false when the text is no number of that kind.
    static bool TryParseDouble(const std::string& text, double& value);
    static bool TryParseInt64(const std::string& text, int64_t& value);
    static bool TryParseHex64(const std::string& text, int64_t& value);

private:
    // A whole number of a child or attribute read from its text, held to the range of the type it is kept in where
    // numbers are read whole; elsewhere as it was read, for the caller to cut to the type's low bits.
    static int64_t ReadIntInRange(const pugi::xml_node& node, const std::string& childName,
                                  const std::string& attributeName, const std::string& text, int radix,
                                  ReportKind kind, int64_t lowest, int64_t highest, const std::string& comment,
                                  const std::string& context);
    // The whole number of a child's text, or of its attribute's where one is named, held to the range of the type
    // it is kept in; false, and nothing read, where the text is empty.
    static bool ReadChildWhole(const pugi::xml_node& node, const std::string& childName,
                               const std::string& attributeName, int radix, int64_t lowest, int64_t highest,
                               const std::string& comment, const std::string& context, bool required,
                               bool requiredNotEmpty, int64_t& value);
    // A double child's text that is not blank. In a configuration the whole text, a finite number; in a stored
    // file the whole text, "nan" as the core writes NaN, else the number at its start (with a warning where text
    // follows it). Else the error naming the value.
    static double ReadChildDoubleText(const pugi::xml_node& node, const std::string& childName,
                                      const std::string& text, const std::string& comment,
                                      const std::string& context);
};

// The text of the file's last line before the byte offset, to quote where a document failed to parse.
std::string ReadLineBeforeOffset(const std::string& fileName, int64_t offset);
// The same from the file's bytes read already.
std::string LineBeforeOffset(const std::string& bytes, int64_t offset);
