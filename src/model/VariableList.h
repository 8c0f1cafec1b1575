// The data model's named values: one fixed-capacity list that owns every constant and variable, with the
// create-or-update, update-only and read operations the data model offers by name, and the reading and
// writing of the Constants/Variables subtrees of cfg_zav.xml and header.xml at their three levels
// (file root, segment, used calibration entry).
#pragma once

#include "Constant.h"
#include "Variable.h"

#include "core/ObjectCollection.h"
#include "core/UnitKind.h"

#include <pugixml.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

class CVariableList {
public:
    static const int kCapacity = 100;

    CVariableList();
    ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    // The first entry of that exact name, or null.
    CVariable* Find(const std::string& name) const;
    int GetCount() const;
    CVariable* GetAt(int index) const;

    // Create-or-update; an existing entry keeps its class.
    void SetConstant(const std::string& name, double value, const std::string& units, int32_t kind);
    void SetConstant(const std::string& name, const std::string& value, const std::string& units, int32_t kind);
    void SetVariable(const std::string& name, double value, const std::string& units, int32_t kind);
    void SetVariable(const std::string& name, const std::string& value, const std::string& units, int32_t kind);

    // Update only; constants silently ignore these.
    void SetVariableValue(const std::string& name, double value, const std::string& units);
    void SetVariableValue(const std::string& name, double value);
    void SetVariableValue(const std::string& name, const std::string& value, const std::string& units);
    void SetVariableValue(const std::string& name, const std::string& value);

    std::string GetVariableText(const std::string& name) const;
    std::string GetVariableText(const std::string& name, const std::string& defaultValue) const;
    double GetVariableDouble(const std::string& name) const;
    double GetVariableDouble(const std::string& name, double defaultValue) const;

    // Gives the kind of each constant or variable that the core reads as a number, and none for a text: a
    // configuration's value of such a name is held to the rule of the configuration's other numbers when it is read
    // (wholly a finite number, else refused naming the file, the element and the text), and its unit to those of its
    // kind (else refused naming the file, the element, the name, the unit and the units of its kind). Every other
    // value, and every value of a stored file, is kept as the text it is, with whatever unit it has. Until this is
    // called, no name is read as a number.
    using NumberKinds = std::function<std::optional<UnitKind>(const std::string& name)>;
    void SetReadAsNumber(NumberKinds kindOf);

    // Reads the Constants (when readConstants) and Variables children of parent. Entries of the segment and
    // calibration levels are also listed in levelList. The Variable text is required unless told otherwise.
    void ReadSubtree(const pugi::xml_node& parent, const std::string& context, int32_t kind, bool readConstants,
                     bool variableTextRequired, CObjectCollection<CVariable>* levelList);

    // The Constants and Variables elements of one level: the entries of list whose kind is that level's,
    // indented by indentBlanks (4 for the root, 8 for a segment, 16 for a calibration entry).
    static std::string WriteSubtree(const CObjectCollection<CVariable>& list, int32_t kind, int indentBlanks);
    std::string WriteSubtree(int32_t kind, int indentBlanks) const;

    // Drops every entry (the data model's Reset).
    void Clear();

private:
    template <typename Entry>
    CVariable* Create(const std::string& name);
    CVariable& Require(const std::string& name, bool quoteName) const;
    void ReadEntries(const pugi::xml_node& listNode, const char* elementName, bool isConstant, bool textRequired,
                     const std::string& context, int32_t kind, CObjectCollection<CVariable>* levelList);
    void RequireNumberWhereReadAsOne(const pugi::xml_node& element, const char* elementName, const std::string& name,
                                     const std::string& value, const std::string& units,
                                     const std::string& context) const;

    // The list grows while configuration loads and when threads publish run-time values; readers elsewhere
    // look names up at the same time, so the list itself is guarded.
    mutable std::recursive_mutex m_mutex;
    CObjectCollection<CVariable> m_entries;
    NumberKinds m_readAsNumber;
};
